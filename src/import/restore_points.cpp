#include "import/restore_points.h"

#include "import/marvolt_connection.h"
#include "loadfile/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <string>
#include <utility>

namespace restore_points {

namespace {

// A copy under way; never listed, and removed by the next copy if a kill left it.
const QString kPartialPrefix = QStringLiteral(".partial-");
const QString kSuffix = QStringLiteral(".sqlite");
// The date and time in a name (no colons: Windows takes none in a file name).
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
// Pages per step of the copy: a stop is seen within a few megabytes.
constexpr int kPagesPerStep = 1024;

// When the restore point named `name` was taken: its name is the date and time, then "_N" when
// two were taken in one second, then the suffix. Invalid for any other name. (Plain parsing, no
// regular expression: this runs on the load's worker thread too, and a regular expression leaves
// a per-thread JIT stack that Qt frees at the end of such a thread, which crashes under Wine.)
QDateTime takenOf(const QString& name) {
  const qsizetype timeLength = kTimeFormat.size();
  if (!name.endsWith(kSuffix) || name.size() < timeLength + kSuffix.size()) return {};
  const QStringView time = QStringView(name).left(timeLength);
  for (const QChar c : time)
    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
      return {};
  const QStringView number =
      QStringView(name).mid(timeLength, name.size() - timeLength - kSuffix.size());
  if (!number.isEmpty()) {
    if (number.size() < 2 || number.front() != QLatin1Char('_')) return {};
    for (const QChar c : number.mid(1))
      if (!(c.isDigit() && c.unicode() < 128)) return {};
  }
  const QDateTime taken = QDateTime::fromString(time.toString(), kTimeFormat);
  // Only a name this program made: the date read back gives the same text.
  return taken.isValid() && taken.toString(kTimeFormat) == time ? taken : QDateTime();
}

// The restore-points folder, opened and checked, and the path that reaches what is in it through
// that open folder (never again through the path checked: see heldFolderPath).
struct HeldFolder {
  UniqueFd fd;
  QString path;
  bool valid() const { return fd.valid(); }
};

HeldFolder hold(const QString& dbFolder, bool create) {
  HeldFolder held{openPrivateFolder(dbFolder, QString::fromLatin1(kFolderName), create), {}};
  if (held.valid()) held.path = heldFolderPath(held.fd.get(), folderPath(dbFolder));
  return held;
}

QString inFolder(const HeldFolder& folder, const QString& name) {
  return folder.path + QLatin1Char('/') + name;
}

std::vector<Point> listIn(const HeldFolder& held) {
  std::vector<Point> points;
  const QDir folder(held.path);
  for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
    const QDateTime taken = takenOf(file.fileName());
    if (!taken.isValid()) continue;
    points.push_back({file.fileName(), taken, file.size()});
  }
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.taken != b.taken ? a.taken > b.taken : a.name > b.name;
  });
  return points;
}

// sqlite3_backup as a handle that is always finished.
class Backup {
 public:
  Backup(SQLite::Database& to, SQLite::Database& from)
      : mTo(to.getHandle()), mBackup(sqlite3_backup_init(mTo, "main", from.getHandle(), "main")) {
    if (!mBackup) throw SQLite::Exception(mTo, sqlite3_errcode(mTo));
  }
  ~Backup() {
    if (mBackup) sqlite3_backup_finish(mBackup);
  }
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;

  // True when all is copied; throws on a failure.
  bool step(int pages) {
    const int rc = sqlite3_backup_step(mBackup, pages);
    if (rc == SQLITE_DONE) return true;
    if (rc == SQLITE_OK) return false;
    throw SQLite::Exception(sqlite3_errstr(rc), rc);
  }
  void finish() {
    const int rc = sqlite3_backup_finish(std::exchange(mBackup, nullptr));
    if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_errstr(rc), rc);
  }

 private:
  sqlite3* mTo;
  sqlite3_backup* mBackup;
};

// The copy under its temporary name, removed unless it was given its own, and our handle on it
// (to put it on disk), closed before it is renamed or removed.
class PartialCopy {
 public:
  PartialCopy(QString path, UniqueFd file) : mPath(std::move(path)), mFile(std::move(file)) {}
  ~PartialCopy() {
    mFile.reset();
    if (mPath.isEmpty()) return;
    QFile::remove(mPath);
    QFile::remove(journalPath(mPath));
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  const QString& path() const { return mPath; }
  int file() const { return mFile.get(); }
  void close() { mFile.reset(); }
  void kept() { mPath.clear(); }

 private:
  QString mPath;
  UniqueFd mFile;
};

QString quickCheck(SQLite::Database& db) {
  SQLite::Statement check(db, "PRAGMA quick_check");
  if (!check.executeStep()) return QStringLiteral("no answer");
  const QString first = QString::fromStdString(check.getColumn(0).getString());
  return first == QLatin1String("ok") ? QString() : first;
}

// A name of its own for a point taken now: two in one second (a restore saves the database just
// after a load took one) get a number.
QString newName(const HeldFolder& folder) {
  const QString base = QDateTime::currentDateTime().toString(kTimeFormat);
  QString name = base + kSuffix;
  for (int n = 1; QFileInfo::exists(inFolder(folder, name)) ||
                  QFileInfo::exists(inFolder(folder, kPartialPrefix + name));
       ++n)
    name = base + QStringLiteral("_%1").arg(n) + kSuffix;
  return name;
}

void removeLeftovers(const HeldFolder& held) {
  QDir folder(held.path);
  // Matched by hand: a name filter is a regular expression (see takenOf).
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name.startsWith(kPartialPrefix)) folder.remove(name);
}

void prune(const HeldFolder& folder, const QString& keep) {
  int kept = 0;
  for (const Point& point : listIn(folder)) {
    if (point.name == keep) continue;
    if (++kept > kKept) QFile::remove(inFolder(folder, point.name));
  }
}

Result failed(Result::Outcome outcome, QString error = {}) {
  Result result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

bool noSpace(int code) { return (code & 0xff) == SQLITE_FULL; }

}  // namespace

QString folderPath(const QString& dbFolder) {
  return dbFolder + QLatin1Char('/') + QString::fromLatin1(kFolderName);
}

std::vector<Point> list(const QString& dbFolder) {
  const HeldFolder folder = hold(dbFolder, false);
  return folder.valid() ? listIn(folder) : std::vector<Point>{};
}

qint64 spaceNeeded(const QString& dbFile) {
  const qint64 size = std::max<qint64>(0, QFileInfo(dbFile).size());
  constexpr qint64 kMargin = qint64{1024} * 1024;
  return size + size / 20 + kMargin;
}

Result take(SQLite::Database& db, const QString& dbFolder,
            const std::function<bool()>& stopRequested, const QString& keep) {
  const HeldFolder folder = hold(dbFolder, true);
  if (!folder.valid()) return failed(Result::Outcome::FolderUnsafe);
  removeLeftovers(folder);
  const qint64 needed = spaceNeeded(QString::fromStdString(db.getFilename()));
  const qint64 free = freeSpaceOf(folder.fd.get());
  if (free >= 0 && free < needed) {
    Result result = failed(Result::Outcome::NoSpace);
    result.needed = needed;
    return result;
  }
  const QString name = newName(folder);
  const QString partialName = kPartialPrefix + name;
  UniqueFd file = makePrivateFile(folder.fd.get(), partialName);
  if (!file.valid())
    return failed(Result::Outcome::Failed, QStringLiteral("cannot make ") + partialName);
  PartialCopy partial(inFolder(folder, partialName), std::move(file));
  try {
    {
      SQLite::Database copy(partial.path().toStdString(), SQLite::OPEN_READWRITE);
      // A copy that does not finish is thrown away whole: it needs no journal of its own, and it
      // is put on disk once, below, rather than at the end of the backup.
      copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
      // One read transaction over all the steps: the copy is the database at one moment.
      SQLite::Transaction read(db, SQLite::TransactionBehavior::DEFERRED);
      db.execAndGet("SELECT count(*) FROM sqlite_schema");
      Backup backup(copy, db);
      while (!backup.step(kPagesPerStep))
        if (stopRequested && stopRequested()) return failed(Result::Outcome::Stopped);
      if (stopRequested && stopRequested()) return failed(Result::Outcome::Stopped);
      backup.finish();
      read.commit();
      // The check keeps the processor busy and the writing out keeps the disk busy, so both run at
      // once, on two threads; the copy is renamed only once both are done. The check reads the
      // copy through a memory map, so no page is copied out of the system's file cache again.
      copy.exec("PRAGMA mmap_size = " + std::to_string(QFileInfo(partial.path()).size()));
      std::future<bool> written = std::async(std::launch::async, syncFile, partial.file());
      const QString problem = quickCheck(copy);
      if (!written.get())
        return failed(Result::Outcome::Failed, QStringLiteral("cannot write ") + partialName);
      if (!problem.isEmpty()) return failed(Result::Outcome::Failed, problem);
    }
    partial.close();
    if (!QFile::rename(partial.path(), inFolder(folder, name)))
      return failed(Result::Outcome::Failed, QStringLiteral("cannot rename ") + partialName);
    partial.kept();
    syncFolder(folder.fd.get());
  } catch (const SQLite::Exception& e) {
    Result result =
        failed(noSpace(e.getErrorCode()) ? Result::Outcome::NoSpace : Result::Outcome::Failed,
               QString::fromUtf8(e.what()));
    result.needed = needed;
    return result;
  } catch (const std::exception& e) {
    return failed(Result::Outcome::Failed, QString::fromLocal8Bit(e.what()));
  }
  // Only now, with the new one complete, may an older one go.
  prune(folder, keep);
  Result result;
  result.outcome = Result::Outcome::Done;
  result.name = name;
  return result;
}

bool sound(const QString& dbFolder, const QString& name, QString& error) {
  if (!takenOf(name).isValid()) {
    error = QStringLiteral("not a restore point's name");
    return false;
  }
  const HeldFolder folder = hold(dbFolder, false);
  if (!folder.valid()) {
    error = QStringLiteral("the restore points' folder cannot be used");
    return false;
  }
  try {
    SQLite::Database point(inFolder(folder, name).toStdString(), SQLite::OPEN_READONLY);
    secureConnection(point);
    error = quickCheck(point);
  } catch (const SQLite::Exception& e) {
    error = QString::fromUtf8(e.what());
  }
  return error.isEmpty();
}

void copyInto(SQLite::Database& db, const QString& dbFolder, const QString& name) {
  const HeldFolder folder = hold(dbFolder, false);
  if (!folder.valid())
    throw SQLite::Exception("the restore points' folder cannot be used", SQLITE_CANTOPEN);
  SQLite::Database point(inFolder(folder, name).toStdString(), SQLite::OPEN_READONLY);
  secureConnection(point);
  Backup backup(db, point);
  // All pages in one step: one write transaction of the database's own, with its journal.
  backup.step(-1);
  backup.finish();
}

}  // namespace restore_points
