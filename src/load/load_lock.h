#pragma once

#include "loadfile/unique_fd.h"

#include <QString>

// One load per Marvolt folder, whichever copy of the program (a window or marvolt-load) runs it:
// the lock file DwnTemp.lock beside DwnTemp, held from before DwnTemp is touched until the end of
// the run has cleaned up. It is held with the operating system's own lock on the open file, which
// ends with the process that holds it: what the file says, and who wrote it, never counts. The
// holder removes the file as it lets go.
class LoadLock {
 public:
  enum class Result {
    Taken,
    Held,      // a running process holds it: another copy is loading into this folder
    NoSpace,   // the lock file cannot be made: the disk (or the user's quota) is full
    NoRights,  // the lock file cannot be made: no right to write the folder, or it is read-only
    Failed,    // the lock file cannot be made or locked for another reason
    Unusable,  // something else is there under its name (a link, a folder, a file not readable)
  };

  LoadLock() = default;
  ~LoadLock() {
    if (held()) release();
  }
  LoadLock(const LoadLock&) = delete;
  LoadLock& operator=(const LoadLock&) = delete;

  // The lock file of a Marvolt folder.
  static QString lockFilePath(const QString& mvFolder);
  static constexpr char kFileName[] = "DwnTemp.lock";

  Result take(const QString& mvFolder);
  bool held() const { return mFd.valid(); }
  // Lets go. Releasing again what this take already let go would mean that two owners thought the
  // lock theirs; a lock never taken has nothing to let go.
  void release();
  // After Unusable: the account that owns what is there (its name, or its number without one).
  const QString& owner() const { return mOwner; }

 private:
  // Each platform's own part, in load_lock_posix.cpp and load_lock_windows.cpp.
  // The Marvolt folder, to hold the lock file; invalid with `failure` set when it cannot be opened.
  static UniqueFd openFolder(const QString& mvFolder, Result& failure);
  // Opens (or makes) the lock file in `folder` and locks it.
  Result lockFileOf(int folder, UniqueFd& fd);
  // Whether the file open as `fd` is still the one named as the lock file in `folder`.
  static bool stillNamed(int folder, int fd);
  // Removes the lock file held as `fd` (only that file) and lets go of its lock.
  static void letGo(int folder, int fd);

  UniqueFd mFolder;
  UniqueFd mFd;
  QString mOwner;
  bool mReleased = false;  // since the last take
};
