#include "load/journal.h"

#include "load/run_report.h"
#include "load/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  // Only the journal's own folder is made owner-only; those above it are the user's.
  const QString parent = QFileInfo(folder).absolutePath();
  return QDir().mkpath(parent) && QDir().mkdir(folder, kOwnerFile | QFileDevice::ExeOwner);
}

// The newest whole entries of `old` that fit in `room` bytes.
QByteArray newestEntries(const QByteArray& old, qsizetype room) {
  // Every entry but the file's first starts after a line end.
  const QByteArray mark = QByteArray("\n") + kJournalEntryMark;
  qsizetype kept = old.size();  // the entries from here on fit
  while (kept > 0) {
    const qsizetype markAt = kept >= 2 ? old.lastIndexOf(mark, kept - 2) : -1;
    const qsizetype start = markAt < 0 ? 0 : markAt + 1;
    if (old.size() - start > room) break;
    kept = start;
  }
  return old.mid(kept);
}

bool rewrite(const QString& path, const QByteArray& entry, qint64 limit) {
  QFile current(path);
  if (!current.open(QIODevice::ReadOnly)) return false;
  const QByteArray old = current.readAll();
  current.close();
  const qint64 room = limit / 4 * 3 - entry.size();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (room > 0) file.write(newestEntries(old, room));
  file.write(entry);
  if (!file.commit()) return false;
  return QFile::setPermissions(path, kOwnerFile);
}

bool append(const QString& path, const QByteArray& entry) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kOwnerFile))
    return false;
  return file.write(entry) == entry.size();
}

}  // namespace

QString defaultJournalPath() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return data + QLatin1Char('/') + texts::kProgramName + QStringLiteral("/journal.log");
}

void appendToJournal(const QString& path, const QString& entry, qint64 limit) {
  try {
    if (path.isEmpty() || !makeFolder(QFileInfo(path).absolutePath())) return;
    // A window and marvolt-load may end runs at the same moment; one of them waits a little.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(200)) return;
    const QByteArray bytes = entry.toUtf8();
    if (QFileInfo(path).size() + bytes.size() > limit)
      rewrite(path, bytes, limit);
    else
      append(path, bytes);
  } catch (const std::exception&) {
    // The journal is for support; it never fails a load.
  }
}
