#include "ui/main_menu_bar.h"

#include "load/texts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

// Command-key shortcuts on macOS, Control elsewhere; spelt out because some platforms' standard
// bindings leave Quit without one.
QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = {}) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  // Only Quit belongs to the platform's application menu; keep the rest where they are.
  action->setMenuRole(QAction::NoRole);
  return action;
}

QAction* addNamedSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(QString::fromLatin1(name));
  return separator;
}

// The standard editing commands work on whichever text field has the keyboard focus. A field that
// has the focus takes its own editing shortcuts first, so these items never compete with it.
template <typename Edit>
void editFocusedField(QAction* action, Edit edit) {
  QObject::connect(action, &QAction::triggered, action, [edit] {
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) (field->*edit)();
  });
}

}  // namespace

MainMenuBar* MainMenuBar::instance() {
  static QPointer<MainMenuBar> bar;
  if (!bar) bar = new MainMenuBar;
  return bar;
}

MainMenuBar::MainMenuBar() : QMenuBar(nullptr) {
  setObjectName(QStringLiteral("MainMenuBar"));

  mFileMenu = addMenu(QStringLiteral("&File"));
  mFileMenu->setObjectName(QStringLiteral("FileMenu"));
  addItem(mFileMenu, "DownLoad", QStringLiteral("&Download from File"));
  addItem(mFileMenu, "FileRestore", texts::restoreMenuItem());
  addItem(mFileMenu, "FileQuit", QStringLiteral("&Quit"), ctrl(Qt::Key_Q))
      ->setMenuRole(QAction::QuitRole);

  mEditMenu = addMenu(QStringLiteral("&Edit"));
  mEditMenu->setObjectName(QStringLiteral("EditMenu"));
  editFocusedField(addItem(mEditMenu, "EditUndo", QStringLiteral("&Undo"), ctrl(Qt::Key_Z)),
                   &QLineEdit::undo);
  addNamedSeparator(mEditMenu, "EditSeparator1");
  editFocusedField(addItem(mEditMenu, "EditCut", QStringLiteral("Cu&t"), ctrl(Qt::Key_X)),
                   &QLineEdit::cut);
  editFocusedField(addItem(mEditMenu, "EditCopy", QStringLiteral("&Copy"), ctrl(Qt::Key_C)),
                   &QLineEdit::copy);
  editFocusedField(addItem(mEditMenu, "EditPaste", QStringLiteral("&Paste"), ctrl(Qt::Key_V)),
                   &QLineEdit::paste);
  editFocusedField(addItem(mEditMenu, "EditClear", QStringLiteral("&Delete")), &QLineEdit::del);
  addNamedSeparator(mEditMenu, "EditSeparator2");
  editFocusedField(
      addItem(mEditMenu, "EditSelectAll", QStringLiteral("Select &All"), ctrl(Qt::Key_A)),
      &QLineEdit::selectAll);
}

QAction* MainMenuBar::item(const QString& name) const {
  for (QMenu* menu : {mFileMenu, mEditMenu}) {
    for (QAction* action : menu->actions()) {
      if (action->objectName() == name) return action;
    }
  }
  return nullptr;
}
