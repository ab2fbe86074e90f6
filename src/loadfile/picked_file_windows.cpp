#include "loadfile/file_name.h"
#include "loadfile/picked_file.h"
#include "loadfile/windows_file.h"

#include <QFileInfo>

#include <cerrno>

bool PickedFile::pick(const QString& path) {
  reset();
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  mName = fileNameBytes(info.fileName());
  DWORD error = 0;
  mFolder = UniqueFd(winfile::openAt(-1, info.absolutePath(), FILE_TRAVERSE, winfile::kShareAll,
                                     FILE_OPEN, FILE_DIRECTORY_FILE, error));
  return mFolder.valid();
}

UniqueFd PickedFile::openForReading() {
  mOpened = false;
  if (!mFolder.valid()) {
    errno = ENOENT;
    return UniqueFd();
  }
  // A link is followed as it was when picked; what is remembered is the file read through it.
  DWORD error = 0;
  UniqueFd fd(winfile::openAt(mFolder.get(), fileNameText(mName), GENERIC_READ, winfile::kShareAll,
                              FILE_OPEN, FILE_NON_DIRECTORY_FILE, error));
  winfile::Identity identity;
  if (!fd.valid() || !winfile::identityOf(winfile::handleOf(fd.get()), identity)) {
    errno = winfile::errnoOf(fd.valid() ? ::GetLastError() : error);
    return UniqueFd();
  }
  mDevice = identity.volume;
  mInode = identity.file;
  mOpened = true;
  return fd;
}

PickedFile::Removal PickedFile::remove(int& error) const {
  error = 0;
  if (!mOpened) return Removal::Replaced;
  // The name as it is now, a link as itself: checked and removed through the same handle, so
  // nothing can be swapped in between.
  DWORD failure = 0;
  const UniqueFd fd(winfile::openForRemoval(mFolder.get(), fileNameText(mName), 0, failure));
  if (!fd.valid()) {
    if (winfile::errnoOf(failure) == ENOENT) return Removal::NotThere;
    error = winfile::errnoOf(failure);
    return Removal::Failed;
  }
  winfile::Identity identity;
  if (!winfile::identityOf(winfile::handleOf(fd.get()), identity)) {
    error = winfile::errnoOf(::GetLastError());
    return Removal::Failed;
  }
  if (identity.volume != mDevice || identity.file != mInode) return Removal::Replaced;
  error = winfile::removeByHandle(winfile::handleOf(fd.get()));
  return error == 0 ? Removal::Removed : Removal::Failed;
}

void PickedFile::reset() {
  mFolder.reset();
  mName.clear();
  mOpened = false;
}
