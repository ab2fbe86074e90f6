#include "load/load_lock.h"

#include <QDir>
#include <QLockFile>

LoadLock::LoadLock() = default;
LoadLock::~LoadLock() = default;

QString LoadLock::lockFilePath(const QString& mvFolder) {
  return QDir(mvFolder).filePath(QStringLiteral("DwnTemp.lock"));
}

LoadLock::Result LoadLock::take(const QString& mvFolder) {
  release();
  auto lock = std::make_unique<QLockFile>(lockFilePath(mvFolder));
  // A load may run for many minutes: only a holder that no longer exists makes a lock stale.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    mLock = std::move(lock);
    return Result::Taken;
  }
  return lock->error() == QLockFile::LockFailedError ? Result::Held : Result::Failed;
}

bool LoadLock::held() const { return mLock != nullptr; }

void LoadLock::release() { mLock.reset(); }
