#include "load/load_controller.h"

#include "import/importer.h"
#include "import/marvolt_connection.h"
#include "load/database_restore.h"
#include "load/off_window.h"
#include "load/restore_point_step.h"
#include "load/texts.h"
#include "loadfile/main_file.h"
#include "loadfile/plaintext_file.h"
#include "loadfile/secrets.h"
#include "loadfile/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <utility>

using texts::lines;

namespace {

// In both three-button dialogs of the load start the cancel role ("Искать папку Marvolt", "Найти
// загрузочный файл", which Escape presses too) is the button that goes on to the picker; the
// action button ("Отменить транзакцию загрузки") ends the load start.
bool goesOn(Dialogs::Button answer) { return answer == Dialogs::Button::Cancel; }

// A root ("C:/", "/") already ends with its separator: another one would make "C://", which
// Windows does not take for the folder on that drive.
QString childPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return {};
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The folder a path names, with links (and shortcuts, where the platform has them) resolved.
QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

}  // namespace

LoadController::LoadController(Dialogs& dialogs, StatusView& view, Connection& dbmarvolt,
                               QString volume0)
    : mDialogs(dialogs), mView(view), mDb(dbmarvolt), mVolume0(std::move(volume0)) {
  mTask.Run = [this] { task_down_Run(); };
  mTask.Begin = [this] { task_down_Begin(); };
  mTask.UpdateUIHandler = [this](const QVariantMap& a) { task_down_UpdateUI(a); };
  mTask.Finished = [this] { task_down_Finished(); };
  mTask.Killed = [this] { task_down_Killed(); };
}

LoadController::~LoadController() {
  // The worker uses our state: stop it now; the task waits for it before the state goes.
  if (mTask.IsRunning()) mTask.Stop();
  // A run whose end was never handled: its journal entry says how it ended.
  if (mRunning) {
    mRunning->tell(texts::runStopped(mChecking));
    mRunning->stopped();
  }
}

QString LoadController::installedMarvoltFolder(const QString& volume0) {
  return childPath(childPath(volume0, QStringLiteral("Applications")), QStringLiteral("Marvolt"));
}

// Applications/Marvolt on volume 0, links resolved; empty without a volume 0.
QString LoadController::expectedMarvoltFolder() const {
  if (mVolume0.isEmpty() || !QFileInfo(mVolume0).isDir()) return {};
  return resolved(installedMarvoltFolder(resolved(mVolume0)));
}

QString LoadController::marvoltFolder() const {
  return mFolderOverride.isEmpty() ? expectedMarvoltFolder() : resolved(mFolderOverride);
}

bool LoadController::restoreDatabase(const QString& name) {
  if (runInProgress() || mStarting || mRestoring) return false;
  DatabaseRestore restore(marvoltFolder(), mJournalPath, mBusyTimeoutMs);
  const QString chosen = name.isEmpty() ? restore.ask(mDialogs) : name;
  if (chosen.isEmpty()) return false;
  // A restore copies the whole database: off the window's thread, with the busy bar, and with a
  // close asked meanwhile kept until it has ended (it cannot be stopped half-way).
  mRestoring = true;
  mView.setLoadControlsEnabled(false);
  mView.setStatusText(texts::restoringDatabase());
  mView.setBusyVisible(true);
  QString told;
  bool done = false;
  try {
    runOffThisThread([&] { done = restore.restore(chosen, told); });
  } catch (const std::exception&) {
    told = texts::restoreRefused(runFailureText(std::current_exception()));
  }
  mView.setBusyVisible(false);
  mView.setStatusText(texts::restoreEnded(done));
  mView.setLoadControlsEnabled(true);
  mRestoring = false;
  mDialogs.showMessage(name.isEmpty() ? texts::restoreBox(told) : told);
  if (mCloseAfterRun) std::exchange(mCloseAfterRun, nullptr)();
  return done;
}

void LoadController::removeLeftoverTemp(const QString& loadFile) {
  if (runInProgress()) return;
  const QString folder = marvoltFolder();
  const QString temp = tempFolderPath(folder);
  if (temp.isEmpty() || !(QFileInfo::exists(temp) || QFileInfo(temp).isSymLink())) return;
  if (!loadFile.isEmpty() && loadFileInTempFolder(folder, loadFile)) return;
  // A DwnTemp in use by another copy's load is that load's own.
  LoadLock lock;
  if (lock.take(folder) != LoadLock::Result::Taken) return;
  // A run of this program leaves at most an empty DwnTemp, or after a crash of the whole system a
  // main file (on a platform where it has a name); other content is left to the next run's end,
  // which removes it whole.
  if (const UniqueFd own = openOwnTempFolder(folder); own.valid())
    PlaintextFile::removeCrashLeftovers(own.get());
  QDir().rmdir(temp);
}

void LoadController::removeTempFolder(const QString& temp) {
  if (m_delete_docs(temp, false, mTempRemover) > 0)
    mDialogs.showMessage(texts::tempNotRemoved().box());
}

bool LoadController::pb_download_Pressed() { return startLoad(false); }

bool LoadController::checkLoadFile() { return startLoad(true); }

bool LoadController::startLoad(bool check) {
  // The controls are disabled during a run; this guards the paths that bypass them.
  if (runInProgress() || mStarting) return true;
  mStarting = true;
  mChecking = check;
  mCheckReport = {};
  startSteps();
  // Unless the run took it over, the load start ends early here, with its one clean-up.
  if (mStarted && mStartStopped) mStarted->stopped();
  mStarted.reset();
  mStarting = false;
  // A stop asked during the load start is answered once all of it has been cleaned up.
  if (std::exchange(mStartStopped, false))
    if (auto endNow = std::exchange(mCloseAfterRun, nullptr)) endNow();
  return true;
}

void LoadController::startSteps() {
  if (!typedFieldsPresent() || !findMarvoltFolder() || stopAsked() || !pickLoadFile()) return;
  // A check writes nothing anywhere, a journal entry included.
  mStarted =
      std::make_unique<StartedLoad>(mState, mChecking ? QString() : mJournalPath, mLastSummary);
  // From the lock on DwnTemp is touched: one load per Marvolt folder.
  if (stopAsked() || !databaseFound() || !takeLoadLock() || !m_set_main_file() || stopAsked() ||
      !connectDatabase(mChecking) || stopAsked())
    return;
  QString told;
  if (!mChecking &&
      !restore_point_step::roomChecked(mDialogs, mView, QString::fromStdString(mDb->getFilename()),
                                       mRestorePoints, mTakeRestorePoint, told)) {
    mStarted->tell(told);
    return;
  }
  startRun();
}

bool LoadController::stopAsked() {
  if (mStopPoll) mStopPoll();
  if (!mStartStopped) return false;
  const QString why = texts::startStopped(mChecking);
  mView.setStatusText(why);
  if (mStarted) mStarted->tell(why);
  return true;
}

bool LoadController::typedFieldsPresent() {
  // Only these tests use the trimmed forms; the main file's checks take the texts again.
  const auto missing = [this](const texts::Message& message) {
    mDialogs.showMessage(message.box());
    mView.setStatusText(lines(message.body));
    return false;
  };
  if (mView.passwordText().trimmed().isEmpty()) return missing(texts::noPassword());
  if (mView.accessCodeText().trimmed().isEmpty()) return missing(texts::noAccessCode());
  return true;
}

// Where the installation puts it, else where the user points.
bool LoadController::findMarvoltFolder() {
  if (!mFolderOverride.isEmpty()) {
    mState.f_mv_folder = resolved(mFolderOverride);
    return true;
  }
  mState.f_mv_folder = mVolume0;
  if (!mVolume0.isEmpty() && QFileInfo(mVolume0).isDir()) {
    mState.f_mv_folder = expectedMarvoltFolder();
    if (QFileInfo(mState.f_mv_folder).isDir()) return true;
  } else {
    const texts::Message noVolume0 = texts::noVolume0();
    mDialogs.showMessage(noVolume0.box());
    mView.setStatusText(lines(noVolume0.body));
  }
  mView.setStatusText(texts::folderNotFound());
  const auto answer = mDialogs.askThreeButtons(
      {texts::folderNotFound(), texts::folderNotFoundBody(), texts::cancelLoad(),
       texts::findFolderButton(), QString(), Dialogs::Purpose::FindMarvoltFolder});
  if (!goesOn(answer)) return false;
  const QString picked = mDialogs.pickFolder();
  mState.f_mv_folder = picked.isEmpty() ? QString() : resolved(picked);
  if (mState.f_mv_folder.isEmpty()) {
    mView.setStatusText(texts::folderNotPicked());
    return false;
  }
  return true;
}

bool LoadController::pickLoadFile() {
  mView.setStatusText(texts::findLoadFile());
  const auto answer = mDialogs.askThreeButtons({texts::findLoadFile(), texts::findLoadFileBody(),
                                                texts::cancelLoad(), texts::findLoadFileButton(),
                                                QString(), Dialogs::Purpose::FindLoadFile});
  if (!goesOn(answer)) return false;
  const QString loadFile = mDialogs.pickLoadFile();
  mState.f_ini_file = loadFile.isEmpty() ? QString() : QFileInfo(loadFile).absoluteFilePath();
  if (mState.f_ini_file.isEmpty()) {
    mView.setStatusText(texts::loadFileNotPicked());
    return false;
  }
  return true;
}

bool LoadController::fail(Failure failure, const QString& account) {
  // A stop that came meanwhile (a signal while the key was derived, say) is what ended the load
  // start, whatever it broke on the way: it is told as the stop it is.
  if (stopAsked()) return false;
  const texts::Failure& text = texts::failure(failure);
  texts::Message message = text.message;
  if (!account.isEmpty()) message.body.replaceInStrings(QStringLiteral("%1"), account);
  // The load's final message, for its journal entry.
  if (mStarted) mStarted->tell(lines(message.body));
  mDialogs.showMessage(message.box());
  mView.setStatusText(lines(message.body.mid(0, text.labelLines)));
  return false;
}

bool LoadController::takeLoadLock() {
  switch (mStarted->lock.take(mState.f_mv_folder)) {
    case LoadLock::Result::Taken:
      return true;
    case LoadLock::Result::Held:
      return fail(Failure::LoadRunning);
    case LoadLock::Result::NoRights:
      return fail(Failure::LockNotMade);
    case LoadLock::Result::NoSpace:
      return fail(Failure::LockNoSpace);
    case LoadLock::Result::Failed:
      return fail(Failure::LockNotMadeOther);
    case LoadLock::Result::Unusable:
      return fail(Failure::LockUnusable, mStarted->lock.owner());
  }
  return fail(Failure::LockNotMadeOther);
}

// Whether the load file lies in DwnTemp (or deeper): deciphering or a removal there would destroy
// the one file that only the company can send again.
bool LoadController::loadFileInTempFolder(const QString& mvFolder, const QString& loadFile) {
  const QString temp = QFileInfo(tempFolderPath(mvFolder)).canonicalFilePath();
  const QString folder = QFileInfo(loadFile).canonicalPath();
  return !temp.isEmpty() && !folder.isEmpty() &&
         (folder == temp || folder.startsWith(temp + QLatin1Char('/')));
}

// The message box of a refusal at the connection; its explanation is the load's final message.
bool LoadController::refuseConnection(const texts::Message& refusal) {
  mStarted->tell(lines(refusal.body));
  mDialogs.showMessage(refusal.box());
  return false;
}

// db/dbmarvolt.sqlite is there as a file. Asked before the lock and DwnTemp are touched, so that
// a wrong folder loses nothing, and again at the connection.
bool LoadController::databaseFound() {
  // A "db" that is not a folder cannot hold the database at all.
  const QString dbFolder = childPath(mState.f_mv_folder, QStringLiteral("db"));
  const QFileInfo dbFolderInfo(dbFolder);
  if (dbFolderInfo.exists() && !dbFolderInfo.isDir())
    return refuseConnection(texts::dbFolderNotFolder());
  if (!QFileInfo(childPath(dbFolder, QStringLiteral("dbmarvolt.sqlite"))).isFile())
    return refuseConnection(texts::dbFileMissing());
  return true;
}

// A new connection on db/dbmarvolt.sqlite, an existing file only: a load never creates a database.
// A check's connection is read-only and its own.
bool LoadController::connectDatabase(bool readOnly) {
  if (!databaseFound()) return false;
  const QString dbFile = childPath(childPath(mState.f_mv_folder, QStringLiteral("db")),
                                   QStringLiteral("dbmarvolt.sqlite"));
  Connection& slot = readOnly ? mStarted->checkDb : mDb;
  slot.reset();
  // It may wait for a Marvolt program that holds the database: off the window's thread.
  OpenedDatabase opened;
  runOffThisThread([&] {
    opened = openMarvoltDatabase(dbFile, readOnly ? DatabaseUse::ReadOnly : DatabaseUse::Load,
                                 mBusyTimeoutMs);
  });
  if (opened.refusal != OpenedDatabase::Refusal::None)
    return refuseConnection(texts::databaseRefused(opened.refusal, dbFile, opened.account));
  slot = std::move(opened.db);
  return true;
}

// False when the task would not start; the started load then stays the load start's, whose
// early end cleans up.
bool LoadController::startRun() {
  mUserStopped = false;
  mImport = {};
  mState.takePostedTexts();  // an earlier run's, all shown by now
  mAwaitingEnd = true;
  mView.setLoadControlsEnabled(false);
  mRunning = std::move(mStarted);
  if (mTask.Start()) return true;
  mStarted = std::move(mRunning);
  mAwaitingEnd = false;
  mView.setLoadControlsEnabled(true);
  return false;
}

void LoadController::task_down_Run() {
  // This thread reads the plaintext.
  protectThisThread();
  // The modules report their own failures; this is the last net for anything else, so that
  // every run that does not finish ends with a message.
  const auto failRun = [this](const QString& why) {
    mState.set_failure(why);
    mTask.UpdateUI();
    mTask.Stop();
  };
  if (!mDb && !mChecking) return failRun(texts::noConnection());
  try {
    if (mChecking) {
      runCheck();
      return;
    }
    if (mTakeRestorePoint) restore_point_step::takeForRun(mState, *mDb, mTask, mImport);
    Importer importer(mState, *mDb, mTask, &mImport);
    importer.m_main_dwn_proc();
  } catch (const TaskStopped&) {
    throw;
  } catch (...) {
    failRun(runFailureText(std::current_exception()));
  }
}

void LoadController::task_down_Begin() {
  mView.setStatusText(texts::runBegins(mChecking, mState.load_file_format));
  mView.setBusyVisible(true);
}

void LoadController::task_down_UpdateUI(const QVariantMap&) {
  // Every text posted since the last update, once and in order; the label shows the latest. An
  // update whose text an earlier one has taken leaves the label as it is.
  const QStringList posted = mState.takePostedTexts();
  for (const QString& text : posted) mView.statusPosted(text);
  if (!posted.isEmpty()) mView.setStatusText(posted.last());
  mView.setTotalProgress(mState.bar_percent());
}

void LoadController::task_down_Finished() {
  endOfRun(mChecking || nothingStored());
  if (mChecking) {
    mView.setBusyVisible(false);
    endLoad(RunReport::Outcome::Finished, {});  // a check has no journal entry
    finishRun(mCheckReport.passes());
    return;
  }
  const QString finished = texts::finished();
  mView.setStatusText(finished);
  mView.setBusyVisible(false);
  // A stop that came after the last module committed: everything is stored, and the program is
  // closing at the user's wish, so no box holds it up.
  if (!mUserStopped) mDialogs.showMessage(lines({texts::finishedTitle(), QString(), finished}));
  endLoad(RunReport::Outcome::Finished, finished);
  finishRun(true);
}

void LoadController::task_down_Killed() {
  endOfRun(mChecking || nothingStored());
  const QString why = !mUserStopped ? mState.error_proc() : texts::runStopped(mChecking);
  mView.setStatusText(why);
  mView.setBusyVisible(false);
  // Closing was the user's own wish; a box about it would only hold the window up.
  if (!mUserStopped) mDialogs.showMessage(lines({texts::runFailedTitle(), QString(), why}));
  // A module's failure goes to the journal in the form its record keeps.
  const bool moduleFailed = !mImport.sections.empty() &&
                            mImport.sections.back().outcome == SectionRecord::Outcome::Failed;
  endLoad(mUserStopped ? RunReport::Outcome::Stopped : RunReport::Outcome::Failed,
          moduleFailed && !mUserStopped ? mImport.sections.back().failure : why);
  finishRun(false);
}

void LoadController::endLoad(RunReport::Outcome outcome, const QString& message) {
  if (mRunning) mRunning->endEntry(outcome, message, std::exchange(mImport, {}));
  mRunning.reset();
}

// Removes what a run leaves on disk: DwnTemp and the load file (not after a check); then lets
// another load into this folder begin. The main file has no name, so nothing is removed by its
// path: a DwnTemp swapped for a link meanwhile would lead such a removal out of the folder.
void LoadController::endOfRun(bool keepLoadFile) {
  mState.main_file.reset();
  // A run started without a load start (the task alone) has no started load.
  if (mRunning) {
    mRunning->filesHandled();
    mRunning->checkDb.reset();
  }
  const QString temp = tempFolderPath(mState.f_mv_folder);
  if (!temp.isEmpty() && (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink()))
    removeTempFolder(temp);
  if (!mRunning) return;
  // Only the file that was deciphered goes; one put under its name since is someone else's.
  int error = 0;
  if (!keepLoadFile && mRunning->loadFile.remove(error) == PickedFile::Removal::Failed)
    mDialogs.showMessage(texts::loadFileNotRemoved(mState.f_ini_file).box());
  mRunning->loadFile.reset();
  mRunning->lock.release();
}

// A run that committed no section changed nothing: its load file can be loaded again, so it stays.
bool LoadController::nothingStored() const {
  return std::none_of(mImport.sections.begin(), mImport.sections.end(), [](const auto& section) {
    return section.outcome == SectionRecord::Outcome::Stored;
  });
}

void LoadController::finishRun(bool finished) {
  mAwaitingEnd = false;
  mLastRunFinished = finished;
  mView.setLoadControlsEnabled(true);
  if (runEnded) runEnded(finished);
  if (mCloseAfterRun) {
    auto closeNow = std::move(mCloseAfterRun);
    mCloseAfterRun = nullptr;
    closeNow();
  }
}

bool LoadController::requestClose(std::function<void()> closeNow) {
  // A load start under way (its long steps let the window's events run) ends at its next pause.
  if (mRestoring) {
    stopAndThen(std::move(closeNow));  // a restore is not stopped: the close waits for its end
    return false;
  }
  if (!runInProgress() && !mStarting) return true;
  if (mCloseAfterRun) return false;  // already stopping; the window closes when it has
  if (!mDialogs.confirm(texts::confirmClose())) return false;
  // The question runs events of its own: the run may have ended while it was open. A close is
  // never kept for a later run.
  if (!runInProgress() && !mStarting) return true;
  stopAndThen(std::move(closeNow));
  return false;
}

void LoadController::stopAndThen(std::function<void()> endNow) {
  if (!mStarting && !runInProgress() && !mRestoring) {
    endNow();
    return;
  }
  if (mCloseAfterRun) {
    // Already stopping: both ends happen once the run has cleaned up.
    mCloseAfterRun = [first = std::move(mCloseAfterRun), second = std::move(endNow)] {
      first();
      second();
    };
    return;
  }
  mCloseAfterRun = std::move(endNow);
  if (mRestoring) return;  // ended by the restore's end
  if (mStarting) {
    mStartStopped = true;
    return;
  }
  mUserStopped = true;
  mView.setStatusText(texts::stopping());
  mTask.Stop();
}
