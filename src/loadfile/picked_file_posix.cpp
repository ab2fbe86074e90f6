#include "loadfile/picked_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder is only ever used to find the name in: no right to list or read it is needed.
#ifdef O_PATH
constexpr int kFolderOnly = O_PATH;
#else
constexpr int kFolderOnly = O_RDONLY;
#endif

}  // namespace

bool PickedFile::pick(const QString& path) {
  reset();
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  mName = QFile::encodeName(info.fileName());
  mFolder = UniqueFd(::open(QFile::encodeName(info.absolutePath()).constData(),
                            kFolderOnly | O_DIRECTORY | O_CLOEXEC));
  return mFolder.valid();
}

UniqueFd PickedFile::openForReading() {
  mOpened = false;
  if (!mFolder.valid()) {
    errno = ENOENT;
    return UniqueFd();
  }
  // A link is followed as it was when picked; what is remembered is the file read through it. A
  // pipe put under the name would hold the open (and the load start) until someone writes to it:
  // opened without waiting, it is then refused as no regular file.
  UniqueFd fd(::openat(mFolder.get(), mName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return UniqueFd();
  mDevice = st.st_dev;
  mInode = st.st_ino;
  mOpened = true;
  return fd;
}

PickedFile::Removal PickedFile::remove(int& error) const {
  error = 0;
  if (!mOpened) return Removal::Replaced;
  struct stat st;
  if (::fstatat(mFolder.get(), mName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Removal::NotThere;
    error = errno;
    return Removal::Failed;
  }
  // A link picked in place of the file is not the file either: both stay. Between this check and
  // the removal only someone who may remove names in this folder anyway can swap the name.
  if (st.st_dev != mDevice || st.st_ino != mInode) return Removal::Replaced;
  if (::unlinkat(mFolder.get(), mName.constData(), 0) == 0) return Removal::Removed;
  error = errno;
  return error == ENOENT ? Removal::NotThere : Removal::Failed;
}

void PickedFile::reset() {
  mFolder.reset();
  mName.clear();
  mOpened = false;
}
