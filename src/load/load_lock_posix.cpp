#include "load/load_lock.h"

#include "loadfile/account_name_posix.h"

#include "task/invariant.h"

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

LoadLock::Result LoadLock::take(const QString& mvFolder) {
  if (held()) release();
  mReleased = false;
  mOwner.clear();
  UniqueFd folder(
      ::open(QFile::encodeName(mvFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return notMade(errno);
  // The holder removes the file when it lets go: a lock won on a file so removed (or replaced)
  // meanwhile is worth nothing, and is tried again on the file that is there now.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd;
    const Result result = lockFileOf(folder.get(), fd);
    if (result != Result::Taken) return result;
    struct stat held;
    struct stat named;
    if (::fstat(fd.get(), &held) == 0 &&
        ::fstatat(folder.get(), kName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      mFolder = std::move(folder);
      mFd = std::move(fd);
      return Result::Taken;
    }
  }
  return Result::Failed;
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

void LoadLock::release() {
  if (!invariant(held() || !mReleased, "a load lock is released once")) return;
  if (held()) {
    mReleased = true;
    // Removed while still held, so that no account's left-over file stands in another's way; a
    // file that is no longer the one held is not ours to remove.
    struct stat held;
    struct stat named;
    if (::fstat(mFd.get(), &held) == 0 &&
        ::fstatat(mFolder.get(), kName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlinkat(mFolder.get(), kName, 0);
  }
  mFd.reset();
  mFolder.reset();
}
