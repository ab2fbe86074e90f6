#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

// The application's one menu bar: File (load, restore the database, quit) and Edit (the standard
// editing commands, acting on the focused text field). Created parentless on first use; the window
// that installs it takes it over, and the next first use after that window is gone makes a new one.
class MainMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  static MainMenuBar* instance();

  QMenu* FileMenu() const { return mFileMenu; }
  QAction* DownLoad() const { return item("DownLoad"); }
  QAction* FileRestore() const { return item("FileRestore"); }
  QAction* FileQuit() const { return item("FileQuit"); }
  QMenu* EditMenu() const { return mEditMenu; }
  QAction* EditUndo() const { return item("EditUndo"); }
  QAction* EditSeparator1() const { return item("EditSeparator1"); }
  QAction* EditCut() const { return item("EditCut"); }
  QAction* EditCopy() const { return item("EditCopy"); }
  QAction* EditPaste() const { return item("EditPaste"); }
  QAction* EditClear() const { return item("EditClear"); }
  QAction* EditSeparator2() const { return item("EditSeparator2"); }
  QAction* EditSelectAll() const { return item("EditSelectAll"); }

  // An item by its name; null when there is none.
  QAction* item(const QString& name) const;

 private:
  MainMenuBar();

  QMenu* mFileMenu;
  QMenu* mEditMenu;
};
