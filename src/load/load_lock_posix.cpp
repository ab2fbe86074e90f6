#include "load/load_lock.h"

#include "loadfile/account_name_posix.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kName = LoadLock::kFileName;
// The lock file's mode: it holds no secret, and every account needs to open it to lock it.
constexpr mode_t kReadableByAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

LoadLock::Result notMade(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return LoadLock::Result::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return LoadLock::Result::NoRights;
    default:
      return LoadLock::Result::Failed;
  }
}

}  // namespace

UniqueFd LoadLock::openFolder(const QString& mvFolder, Result& failure) {
  UniqueFd folder(
      ::open(QFile::encodeName(mvFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) failure = notMade(errno);
  return folder;
}

bool LoadLock::stillNamed(int folder, int fd) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::fstatat(folder, kName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

LoadLock::Result LoadLock::lockFileOf(int folder, UniqueFd& fd) {
  // Never through a link, and never waiting on a pipe put under the name.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  fd = UniqueFd(::openat(folder, kName, O_RDWR | O_CREAT | kFlags, S_IRUSR | S_IWUSR));
  struct stat st;
  if (!fd.valid()) {
    const int error = errno;
    if (::fstatat(folder, kName, &st, AT_SYMLINK_NOFOLLOW) != 0) return notMade(error);
    // Another account's lock file, or one on a read-only disk: a lock on a descriptor open for
    // reading excludes as well. Should that account hold it, a process of theirs is loading.
    if (S_ISREG(st.st_mode)) fd = UniqueFd(::openat(folder, kName, O_RDONLY | kFlags));
  }
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!fd.valid() && ::fstatat(folder, kName, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return Result::Failed;  // gone meanwhile
    mOwner = accountName(st.st_uid);
    return Result::Unusable;
  }
  // Set here, so that no umask undoes it: one left by a killed load of ours never keeps another
  // account from loading in a folder they share.
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kReadableByAll)
    ::fchmod(fd.get(), kReadableByAll);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK ? Result::Held : Result::Failed;
  return Result::Taken;
}

void LoadLock::letGo(int folder, int fd) {
  // A file that is no longer the one held is not ours to remove; the lock ends with the descriptor.
  if (stillNamed(folder, fd)) ::unlinkat(folder, kName, 0);
}
