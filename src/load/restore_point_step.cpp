/*
 * Decides on the main thread whether a restore point fits beside the database, and takes it on the
 * task's thread. roomChecked compares the copy's needed size with the folder's free space and asks
 * the user when it falls short. takeForRun keeps the copy's name or ends the run, with whyNotTaken
 * turning a failed outcome into the user's text.
 */
#include "load/restore_point_step.h"

#include "import/restore_points.h"
#include "load/texts.h"
#include "loadfile/private_folder.h"

#include <QFileInfo>

namespace restore_point_step {

namespace {

constexpr qint64 kMegabyte = qint64{1024} * 1024;

// Rounds up, so any part of a megabyte counts whole: 1 byte gives 1, and 1048577 bytes give 2.
qint64 megabytes(qint64 bytes) { return (bytes + kMegabyte - 1) / kMegabyte; }

}  // namespace

bool roomChecked(Dialogs& dialogs, StatusView& view, const QString& dbFile, bool wanted, bool& take,
                 QString& told) {
  take = false;
  if (!wanted) return true;
  const QString dbFolder = QFileInfo(dbFile).absolutePath();
  const qint64 needed = restore_points::spaceNeeded(dbFile);
  const qint64 free = freeSpaceAt(dbFolder);
  // A free space below zero is taken as unknown: the copy is tried rather than the user asked.
  if (free < 0 || free >= needed) {
    take = true;
    return true;
  }
  const QString folder = restore_points::folderPath(dbFolder);
  // A yes returns true with take still false, so the load runs without a copy.
  if (dialogs.confirm(texts::noRoomForRestorePoint(megabytes(needed), folder))) return true;
  const texts::Message refusal = texts::restorePointNoRoom(megabytes(needed), folder);
  told = texts::lines(refusal.body);
  dialogs.showMessage(refusal.box());
  view.setStatusText(refusal.body.first());
  return false;
}

void takeForRun(LoadState& state, SQLite::Database& db, Task& task, ImportRecord& record) {
  state.set_progress(0, texts::takingRestorePoint());
  task.UpdateUI();
  const QString dbFolder = QFileInfo(QString::fromStdString(db.getFilename())).absolutePath();
  using Outcome = restore_points::Result::Outcome;
  const restore_points::Result taken =
      restore_points::take(db, dbFolder, [&task] { return task.StopRequested(); });
  switch (taken.outcome) {
    case Outcome::Done:
      record.restorePoint = taken.name;
      return;
    case Outcome::Stopped:
      // Stopped sets no failure text, so the run ends as a stop and not as a failure.
      task.Stop();  // on this thread: ends the run here, as a stop
      return;
    default:
      break;
  }
  const QString why = whyNotTaken(taken, dbFolder);
  state.set_failure(texts::restorePointFailed(why));
  task.UpdateUI();
  task.Stop();
}

QString whyNotTaken(const restore_points::Result& taken, const QString& dbFolder) {
  const QString folder = restore_points::folderPath(dbFolder);
  using Outcome = restore_points::Result::Outcome;
  switch (taken.outcome) {
    case Outcome::NoSpace:
      return texts::lines(texts::restorePointNoRoom(megabytes(taken.needed), folder).body);
    case Outcome::FolderUnsafe:
      return texts::restorePointFolderUnsafe(folder);
    default:
      break;
  }
  return taken.error;
}

}  // namespace restore_point_step
