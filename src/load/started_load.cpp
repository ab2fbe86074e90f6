/*
 * Builds a load's journal entry when it starts. On destruction it drops the load's files and
 * writes that entry as Failed or Stopped, unless the run's end already wrote it. dropFiles and
 * endEntry each act once, so the run's end and the destructor can both call them.
 */
#include "load/started_load.h"

#include "load/journal.h"
#include "loadfile/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

StartedLoad::StartedLoad(LoadState& state, const QString& journalPath, QString& lastSummary)
    : mState(state), mLastSummary(lastSummary), mJournalPath(journalPath) {
  // Without a journal no entry exists: endEntry later does nothing, and the last summary and clock
  // stay untouched.
  if (mJournalPath.isEmpty()) return;
  mEntry.emplace();
  mEntry->started = QDateTime::currentDateTime();
  mEntry->program = (QCoreApplication::applicationName() + QLatin1Char(' ') +
                     QCoreApplication::applicationVersion())
                        .trimmed();
  // Known now: the end of the run removes the load file.
  const QFileInfo picked(mState.f_ini_file);
  mEntry->loadFileName = picked.fileName();
  mEntry->loadFileSize = picked.isFile() ? picked.size() : -1;
  mEntry->mvFolder = mState.f_mv_folder;
  mLastSummary.clear();
  mClock.start();
}

StartedLoad::~StartedLoad() {
  dropFiles();
  // If the run's end already wrote the entry, it is gone and nothing more is written.
  endEntry(mStopped ? RunReport::Outcome::Stopped : RunReport::Outcome::Failed, mMessage, {});
  // The lock, declared first, goes last, with the members.
}

void StartedLoad::dropFiles() {
  // Acts once: a second call, or one after filesHandled(), returns at once.
  if (std::exchange(mFilesHandled, true)) return;
  mState.main_file.reset();
  checkDb.reset();
  loadFile.reset();
  const QString temp = tempFolderPath(mState.f_mv_folder);
  // rmdir removes only an empty folder, so a folder still holding anything stays.
  if (mUsesTemp && !temp.isEmpty()) QDir().rmdir(temp);
}

void StartedLoad::endEntry(RunReport::Outcome outcome, const QString& message,
                           ImportRecord import) noexcept {
  if (!mEntry) return;
  try {
    RunReport run = std::move(*mEntry);
    // The entry leaves the optional first, so a later call, such as the destructor's, writes
    // nothing.
    mEntry.reset();
    run.import = std::move(import);
    run.ms = mClock.elapsed();
    run.outcome = outcome;
    run.message = message;
    mLastSummary = runSummary(run);
    appendToJournal(mJournalPath, journalEntry(run));
  } catch (...) {
    // The journal is for support; it never fails a load.
  }
}
