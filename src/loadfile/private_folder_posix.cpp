/*
 * POSIX form of the private-folder calls. A folder is opened through its parent's descriptor
 * without following a link, and it is kept only when isOwnPrivateFolder accepts it. Files are then
 * made relative to that open folder, so callers work through descriptors rather than paths.
 */
#include "loadfile/private_folder.h"

#include "loadfile/temp_folder.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

UniqueFd openPrivateFolder(const QString& parent, const QString& name, bool create) {
  const UniqueFd above(
      ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above.valid()) return {};
  const QByteArray entry = QFile::encodeName(name);
  // EEXIST is let through so that an entry already there is opened and judged; privacy rests on
  // the check below, not on mkdirat's mode.
  if (create && ::mkdirat(above.get(), entry.constData(), S_IRWXU) != 0 && errno != EEXIST)
    return {};
  UniqueFd folder(
      ::openat(above.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // O_NOFOLLOW makes a symbolic link in the folder's place fail to open, so it is refused rather
  // than followed.
  if (!folder.valid() || !isOwnPrivateFolder(folder.get())) return {};
  return folder;
}

UniqueFd makePrivateFile(int folder, const QString& name) {
  return UniqueFd(::openat(folder, QFile::encodeName(name).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR));
}

bool syncFile(int file) { return ::fsync(file) == 0; }

qint64 freeSpaceOf(int folder) {
  struct statvfs disk {};
  if (::fstatvfs(folder, &disk) != 0) return -1;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
}

qint64 freeSpaceAt(const QString& path) {
  const UniqueFd folder(
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.valid() ? freeSpaceOf(folder.get()) : -1;
}

QString heldFolderPath(int folder, const QString& path) {
  QString own = QStringLiteral("/proc/self/fd/%1").arg(folder);
  struct stat byPath {};
  struct stat held {};
  // Only where that names the folder itself (Linux's procfs mounted).
  if (::stat(QFile::encodeName(own).constData(), &byPath) == 0 && ::fstat(folder, &held) == 0 &&
      byPath.st_dev == held.st_dev && byPath.st_ino == held.st_ino)
    return own;
  return path;
}

void syncFolder(int folder) { ::fsync(folder); }
