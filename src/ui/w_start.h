#pragma once

#include "load/dialogs.h"
#include "load/load_controller.h"
#include "load/status_view.h"
#include "ui/main_menu_bar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>

#include <functional>
#include <memory>

class AnchoredPlacement;
class BackdropCanvas;

// The program's only window: the password and access-code fields, the load button, the
// instructions, the status line and the two progress bars. What a load does lives in its
// LoadController; the window only shows it.
class w_start : public QMainWindow, public StatusView {
  Q_OBJECT

 public:
  // The size of the content area below the menu bar when the window opens.
  static constexpr QSize kContentSize{994, 500};

  // `dbmarvolt` is the connection slot a load start fills; `volume0` the root under which the
  // Marvolt folder is looked for; `dialogs` null for the window's own Qt dialogs.
  explicit w_start(LoadController::Connection& dbmarvolt, QString volume0 = QDir::rootPath(),
                   Dialogs* dialogs = nullptr);
  ~w_start() override;

  // Controls.
  QLineEdit* tf_pwd() const { return m_tf_pwd; }
  QLabel* Label1() const { return m_Label1; }
  QLineEdit* tf_access_code() const { return m_tf_access_code; }
  QLabel* Label2() const { return m_Label2; }
  QPushButton* pb_download() const { return m_pb_download; }
  QLabel* Label3() const { return m_Label3; }
  QLabel* lbl_dwn_message() const { return m_lbl_dwn_message; }
  QProgressBar* pbar_current() const { return m_pbar_current; }
  QProgressBar* pbar_total() const { return m_pbar_total; }
  QLabel* Label4() const { return m_Label4; }
  QLabel* Label5() const { return m_Label5; }
  Task& task_down() { return mController->task_down(); }
  QPushButton* pb_close() const { return m_pb_close; }
  BackdropCanvas* cnv_logo_crd() const { return m_cnv_logo_crd; }

  // Control event handlers.
  void pb_download_Pressed();
  void Label3_Opening();
  void pbar_current_Opening();
  void pbar_total_Opening();
  void pb_close_Pressed();

  // Menu items, from the window's menu bar.
  QMenu* EditMenu() const { return menus()->EditMenu(); }
  QAction* EditSelectAll() const { return menus()->EditSelectAll(); }
  QAction* EditSeparator2() const { return menus()->EditSeparator2(); }
  QAction* EditClear() const { return menus()->EditClear(); }
  QAction* EditPaste() const { return menus()->EditPaste(); }
  QAction* EditCopy() const { return menus()->EditCopy(); }
  QAction* EditCut() const { return menus()->EditCut(); }
  QAction* EditSeparator1() const { return menus()->EditSeparator1(); }
  QAction* EditUndo() const { return menus()->EditUndo(); }
  QMenu* FileMenu() const { return menus()->FileMenu(); }
  QAction* FileQuit() const { return menus()->FileQuit(); }
  QAction* DownLoad() const { return menus()->DownLoad(); }
  QAction* FileRestore() const { return menus()->FileRestore(); }

  void AddMenuHandlers();
  void Event_Opening();
  bool _FileQuit_Action();
  bool _DownLoad_Action();

  LoadController& controller() { return *mController; }

  // A signal to end the program (SIGTERM at a logout, say): a run under way is stopped and
  // cleaned up as after a confirmed close, without a question or an outcome box; then the program
  // quits with 128 + the signal's number.
  void endForSignal(int signal);

  // How quitting ends the application; tests put in their own.
  void setQuitHandler(std::function<void(int exitCode)> quit) { mQuit = std::move(quit); }

  // StatusView
  QString passwordText() const override;
  QString accessCodeText() const override;
  void setStatusText(const QString& text) override;
  QString statusText() const override;
  void setTotalProgress(double percent) override;
  void setBusyVisible(bool visible) override;
  void setLoadControlsEnabled(bool enabled) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Layout();
  void CreateControls();
  MainMenuBar* menus() const { return mMenus; }

  LoadController::Connection& mDbmarvolt;
  QString mVolume0;
  std::unique_ptr<Dialogs> mOwnDialogs;
  Dialogs* mDialogs;
  std::function<void(int)> mQuit;

  MainMenuBar* mMenus = nullptr;
  QWidget* mContent = nullptr;
  AnchoredPlacement* mAnchors = nullptr;

  QLineEdit* m_tf_pwd = nullptr;
  QLabel* m_Label1 = nullptr;
  QLineEdit* m_tf_access_code = nullptr;
  QLabel* m_Label2 = nullptr;
  QPushButton* m_pb_download = nullptr;
  QLabel* m_Label3 = nullptr;
  QLabel* m_lbl_dwn_message = nullptr;
  QProgressBar* m_pbar_current = nullptr;
  QProgressBar* m_pbar_total = nullptr;
  QLabel* m_Label4 = nullptr;
  QLabel* m_Label5 = nullptr;
  std::unique_ptr<LoadController> mController;
  QPushButton* m_pb_close = nullptr;
  BackdropCanvas* m_cnv_logo_crd = nullptr;
};
