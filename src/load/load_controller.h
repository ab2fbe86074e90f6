#pragma once

#include "load/dialogs.h"
#include "load/load_state.h"
#include "load/status_view.h"
#include "loadfile/delete_docs.h"
#include "task/task.h"

#include <QDir>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>

// What the window does for a load, without widgets: the load start behind pb_download and the
// DownLoad menu command, and the handlers of task_down's events. The window, marvolt-load and the
// tests each supply their own Dialogs and StatusView.
class LoadController {
 public:
  using Connection = std::unique_ptr<SQLite::Database>;

  // `dbmarvolt` is the application's connection slot; `volume0` is the root under which
  // Applications/Marvolt is looked for.
  LoadController(Dialogs& dialogs, StatusView& view, Connection& dbmarvolt,
                 QString volume0 = QDir::rootPath());
  ~LoadController();

  LoadState& state() { return mState; }
  const LoadState& state() const { return mState; }
  Task& task_down() { return mTask; }

  // How long a connection waits for a Marvolt program that holds the database.
  void setBusyTimeoutMs(int ms) { mBusyTimeoutMs = ms; }
  // The removal primitive used on DwnTemp at the end of a run (tests make it fail).
  void setTempRemover(RemoveEntry remover) { mTempRemover = std::move(remover); }
  // Set by the console face: the Marvolt folder given on its command line instead of the search.
  void setMarvoltFolderOverride(const QString& folder) { mFolderOverride = folder; }

  // At start-up: a DwnTemp in the Marvolt folder can only be left by a run that never reached its
  // end (the process was killed, the computer lost power); it may hold plaintext, so it goes.
  void removeLeftoverTemp();

  // The load start. Returns true at every end (the menu command counts as handled).
  bool pb_download_Pressed();
  bool _DownLoad_Action() { return pb_download_Pressed(); }

  bool m_set_main_file();

  // Task event handlers (wired to task_down in the constructor).
  void task_down_Run();
  void task_down_Begin();
  void task_down_UpdateUI(const QVariantMap& arguments);
  void task_down_Finished();
  void task_down_Killed();

  // The caption of the load-file dialog's button that goes on to the file picker.
  static const QString& findLoadFileCaption();

  bool runInProgress() const { return mTask.IsRunning() || mAwaitingEnd; }

  // Closing while a run is under way: asks the user; on yes, stops the run and returns false —
  // `closeNow` is then called once the run has rolled back and cleaned up. Returns true when the
  // window may close at once.
  bool requestClose(std::function<void()> closeNow);

  // Called after the end of every run (tests and the console face wait on it).
  std::function<void(bool finished)> runEnded;

 private:
  void endOfRun();
  QString expectedMarvoltFolder() const;
  void removeTempFolder(const QString& temp);
  void finishRun(bool finished);
  void discardPlaintext();

  Dialogs& mDialogs;
  StatusView& mView;
  Connection& mDb;
  QString mVolume0;
  QString mFolderOverride;
  RemoveEntry mTempRemover = removeEntry;
  int mBusyTimeoutMs = 5000;
  LoadState mState;
  Task mTask;
  bool mAwaitingEnd = false;  // from the start until the run's last event was handled
  bool mUserStopped = false;
  std::function<void()> mCloseAfterRun;
};
