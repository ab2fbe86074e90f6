#include "load/journal.h"

#include "load/run_report.h"
#include "load/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makeFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  // Only the journal's own folder is made owner-only; those above it are the user's.
  const QString parent = QFileInfo(folder).absolutePath();
  return QDir().mkpath(parent) && QDir().mkdir(folder, kOwnerFile | QFileDevice::ExeOwner);
}

// The newest whole entries of the journal that fit in `room` bytes. Only its tail is read: the
// file may have grown to any size, by whatever means, and memory stays bounded by the limit.
QByteArray newestEntries(QFile& file, qint64 room) {
  if (room <= 0) return {};
  const qint64 size = file.size();
  // One byte more than the room: the line end before an entry that starts the tail.
  const qint64 from = std::max<qint64>(0, size - room - 1);
  if (!file.seek(from)) return {};
  QByteArray tail = file.read(size - from);
  const QByteArray mark(kJournalEntryMark);
  if (from == 0 && tail.size() <= room && tail.startsWith(mark)) return tail;
  // Every entry but the file's first starts after a line end.
  const qsizetype at = tail.indexOf(QByteArray("\n") + mark);
  return at < 0 ? QByteArray() : tail.mid(at + 1);
}

bool rewrite(const QString& path, const QByteArray& entry, qint64 limit) {
  QFile current(path);
  if (!current.open(QIODevice::ReadOnly)) return false;
  const QByteArray kept = newestEntries(current, limit / 4 * 3 - entry.size());
  current.close();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(kept);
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

namespace {

// Only a regular file (or none yet) takes entries: a link is not followed, and a pipe or device
// put under the name would hold up the end of every load. The folder is the user's own, so only
// the user could swap the name between this look and the opening.
bool regularOrMissing(const QString& path) {
  const QFileInfo info(path);
  return !info.isSymLink() && (!info.exists() || info.isFile());
}

}  // namespace

void appendToJournal(const QString& path, const QString& entry, qint64 limit) {
  try {
    if (path.isEmpty() || !makeFolder(QFileInfo(path).absolutePath())) return;
    if (!regularOrMissing(path)) return;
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
