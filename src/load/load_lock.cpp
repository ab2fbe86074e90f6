#include "load/load_lock.h"

#include "task/invariant.h"

#include <QDir>

QString LoadLock::lockFilePath(const QString& mvFolder) {
  return QDir(mvFolder).filePath(QString::fromLatin1(kFileName));
}

LoadLock::Result LoadLock::take(const QString& mvFolder) {
  if (held()) release();
  mReleased = false;
  mOwner.clear();
  Result failure = Result::Failed;
  UniqueFd folder = openFolder(mvFolder, failure);
  if (!folder.valid()) return failure;
  // The holder removes the file when it lets go: a lock won on a file so removed (or replaced)
  // meanwhile is worth nothing, and is tried again on the file that is there now.
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd;
    const Result result = lockFileOf(folder.get(), fd);
    if (result != Result::Taken) return result;
    if (stillNamed(folder.get(), fd.get())) {
      mFolder = std::move(folder);
      mFd = std::move(fd);
      return Result::Taken;
    }
  }
  return Result::Failed;
}

void LoadLock::release() {
  if (!invariant(held() || !mReleased, "a load lock is released once")) return;
  if (held()) {
    mReleased = true;
    // Removed while still held, so that no account's left-over file stands in another's way.
    letGo(mFolder.get(), mFd.get());
  }
  mFd.reset();
  mFolder.reset();
}
