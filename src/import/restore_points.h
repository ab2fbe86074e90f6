#pragma once

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <vector>

// Restore points: whole copies of the Marvolt database, taken with SQLite's online backup in one
// read transaction, kept in db/restore-points beside dbmarvolt.sqlite so that a load (or a restore)
// can be undone. They hold the same client data as the database, so the folder and every copy are
// the user's alone, and the folder is used only as such (see private_folder.h). A copy is written
// under a temporary name, checked, and only then given its own: a copy that did not finish never
// counts as a restore point, and the next copy removes what one left.
namespace restore_points {

inline constexpr char kFolderName[] = "restore-points";
inline constexpr int kKept = 3;  // the newest ones; an older one goes once a new one is complete

// db/restore-points for the database folder `dbFolder`.
QString folderPath(const QString& dbFolder);

struct Point {
  QString name;  // its file's name: the date and time it was taken
  QDateTime taken;
  qint64 size = 0;
};
// The complete restore points, newest first; none when the folder is missing or not the user's own.
std::vector<Point> list(const QString& dbFolder);

// The free space a copy of `dbFile` needs: its size and a margin for the filesystem's own.
qint64 spaceNeeded(const QString& dbFile);

struct Result {
  enum class Outcome {
    Done,
    NoSpace,       // not `needed` bytes free where the copy goes, or the disk filled up during it
    FolderUnsafe,  // db/restore-points cannot be made, or is a link or not the user's own folder
    Stopped,       // `stopRequested` said so; nothing is left
    Failed,        // the copy could not be written or failed its check (`error`)
  };
  Outcome outcome = Outcome::Failed;
  QString name;       // the restore point taken
  qint64 needed = 0;  // with NoSpace
  QString error;
};

// Copies the database open as `db` (its main schema, as one read transaction) into a new restore
// point in `dbFolder`'s restore-points, then keeps the newest kKept but `keep` (a point a restore
// is about to read). `stopRequested` is asked between the copy's steps.
Result take(SQLite::Database& db, const QString& dbFolder,
            const std::function<bool()>& stopRequested = {}, const QString& keep = {});

// Whether restore point `name` of `dbFolder` is a whole, sound database (PRAGMA quick_check).
bool sound(const QString& dbFolder, const QString& name, QString& error);

// Copies restore point `name` into the database open as `db`, in one write transaction (a kill at
// any moment leaves either the old database or the restored one, whole). Throws SQLite::Exception
// (SQLITE_BUSY while another connection holds the database, SQLITE_FULL, …).
void copyInto(SQLite::Database& db, const QString& dbFolder, const QString& name);

}  // namespace restore_points
