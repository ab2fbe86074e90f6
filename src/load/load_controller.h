#pragma once

#include "import/import_record.h"
#include "import/section_check.h"
#include "load/dialogs.h"
#include "load/journal.h"
#include "load/load_state.h"
#include "load/run_report.h"
#include "load/started_load.h"
#include "load/status_view.h"
#include "load/texts.h"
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

  // Where the installation puts Marvolt: Applications/Marvolt under `volume0` (a drive's root
  // such as "C:/" or "/" ends with its separator, a folder does not).
  static QString installedMarvoltFolder(const QString& volume0 = QDir::rootPath());

  LoadState& state() { return mState; }
  const LoadState& state() const { return mState; }
  Task& task_down() { return mTask; }

  // How long a connection waits for a Marvolt program that holds the database.
  void setBusyTimeoutMs(int ms) { mBusyTimeoutMs = ms; }
  // The removal primitive used on DwnTemp at the end of a run (tests make it fail).
  void setTempRemover(RemoveEntry remover) { mTempRemover = std::move(remover); }
  // Set by marvolt-load: the Marvolt folder given on its command line instead of the search.
  void setMarvoltFolderOverride(const QString& folder) { mFolderOverride = folder; }
  // The support journal that every load, once its load file is picked, gets an entry in.
  void setJournalPath(const QString& path) { mJournalPath = path; }
  // Called at each pause of the load start (after its dialogs, after deciphering, after the
  // connection): a program whose stop requests wait outside the event loop (a process's signals)
  // delivers them here, so that a stop asked during a long step ends the load start before a run.
  void setStopPoll(std::function<void()> poll) { mStopPoll = std::move(poll); }
  // Set by marvolt-load's --no-restore-point: loads take no restore point (and ask nothing).
  void setRestorePoints(bool take) { mRestorePoints = take; }

  // The Marvolt folder a load would use now (given, or where the installation puts it).
  QString marvoltFolder() const;
  // The restore of the database: with no name, the window's (pick, confirm, tell); with one, a
  // listed restore point's, told through the dialogs. Runs off this thread with the busy bar.
  // False when nothing was restored (a question declined included).
  bool restoreDatabase(const QString& name = {});

  // The summary of the last load that got as far as its load file (empty before one did); what
  // its journal entry says, without when, where and the final message.
  const QString& lastRunSummary() const { return mLastSummary; }
  // Whether the last run that ended finished (a check: passed).
  bool lastRunFinished() const { return mLastRunFinished; }

  // At start-up: an empty DwnTemp in the Marvolt folder is left by a run that never reached its
  // end (the process was killed, the computer lost power), so it goes — but only while no other
  // copy is loading there, and never when it holds `loadFile`. One with content stays for the
  // next run's end.
  void removeLeftoverTemp(const QString& loadFile = {});

  // The load start. Returns true at every end (the menu command counts as handled).
  bool pb_download_Pressed();
  bool _DownLoad_Action() { return pb_download_Pressed(); }

  bool m_set_main_file();

  // The check of a load file: the load start up to the header checks, with their messages, then
  // every section read and every SQL statement compiled on a read-only connection (see
  // checkSections), on task_down like a run. Nothing is written, DwnTemp goes at the end, the load
  // file stays. runEnded then tells whether the load would pass; checkReport() says why.
  bool checkLoadFile();
  const CheckReport& checkReport() const { return mCheckReport; }

  // The ways a load start can end before its run (their texts: load/texts.h).
  using Failure = LoadFailure;

  // Task event handlers (wired to task_down in the constructor).
  void task_down_Run();
  void task_down_Begin();
  void task_down_UpdateUI(const QVariantMap& arguments);
  void task_down_Finished();
  void task_down_Killed();

  bool runInProgress() const { return mTask.IsRunning() || mAwaitingEnd; }

  // Closing while a run is under way: asks the user; on yes, stops the run and returns false —
  // `closeNow` is then called once the run has rolled back and cleaned up. Returns true when the
  // window may close at once (also when the run ended while the question was open).
  bool requestClose(std::function<void()> closeNow);
  // Ends a run the way a confirmed close does, without asking (a signal to end the process):
  // `endNow` is called once the run has cleaned up, or at once when no run is under way. During
  // a load start, the load start ends at its next pause without a run (the load file stays), and
  // `endNow` is called once it has cleaned up.
  void stopAndThen(std::function<void()> endNow);

  // Called after the end of every run (tests and marvolt-load wait on it).
  std::function<void(bool finished)> runEnded;

 private:
  // The steps of the load start; each returns false when the load start ends there.
  bool startLoad(bool check);
  void startSteps();
  bool typedFieldsPresent();
  bool findMarvoltFolder();
  bool pickLoadFile();
  bool setMainFile();  // m_set_main_file within a load start
  bool databaseFound();
  bool refuseConnection(const texts::Message& refusal);
  bool connectDatabase(bool readOnly);
  bool startRun();   // moves the started load into the run
  bool stopAsked();  // a pause of the load start: true when it ends there

  // Tells the user; always false. `account` fills the place an explanation leaves for one.
  bool fail(Failure failure, const QString& account = {});
  bool takeLoadLock();  // tells the user why not
  static bool loadFileInTempFolder(const QString& mvFolder, const QString& loadFile);
  void runCheck();
  void endOfRun(bool keepLoadFile);
  bool nothingStored() const;
  QString expectedMarvoltFolder() const;
  void removeTempFolder(const QString& temp);
  void finishRun(bool finished);
  // The last of the run's end: the started load's journal entry, then the started load goes.
  void endLoad(RunReport::Outcome outcome, const QString& message);

  Dialogs& mDialogs;
  StatusView& mView;
  Connection& mDb;
  QString mVolume0;
  QString mFolderOverride;
  RemoveEntry mTempRemover = removeEntry;
  int mBusyTimeoutMs = 5000;
  LoadState mState;
  QString mJournalPath = defaultJournalPath();
  QString mLastSummary;
  // The load start's, from its load file being known; the run's once it started. Declared before
  // mTask: they go after the task has waited for the worker that reads them.
  std::unique_ptr<StartedLoad> mStarted;
  std::unique_ptr<StartedLoad> mRunning;
  Task mTask;
  ImportRecord mImport;       // the worker's during a run, read after its last event
  bool mAwaitingEnd = false;  // from the start until the run's last event was handled
  bool mUserStopped = false;
  bool mLastRunFinished = false;
  bool mRestorePoints = true;
  bool mTakeRestorePoint = false;  // this run's, decided at its load start
  bool mRestoring = false;         // a restore of the database is under way
  bool mStarting = false;      // a load start is under way (its dialogs, deciphering, connection)
  bool mStartStopped = false;  // a stop was asked for during it
  std::function<void()> mStopPoll;
  bool mChecking = false;  // the run is a check
  CheckReport mCheckReport;
  std::function<void()> mCloseAfterRun;
};
