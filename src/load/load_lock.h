#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One load per Marvolt folder, whichever copy of the program (a window or marvolt-load) runs it:
// a lock file beside DwnTemp, held from before DwnTemp is touched until the end of the run has
// cleaned up. A lock left by a process that no longer exists is taken over.
class LoadLock {
 public:
  enum class Result {
    Taken,
    Held,    // another copy is loading into this folder
    Failed,  // the lock file cannot be made (no right to write the folder, say)
  };

  LoadLock();
  ~LoadLock();
  LoadLock(const LoadLock&) = delete;
  LoadLock& operator=(const LoadLock&) = delete;

  // The lock file of a Marvolt folder.
  static QString lockFilePath(const QString& mvFolder);

  Result take(const QString& mvFolder);
  bool held() const;
  void release();

 private:
  std::unique_ptr<QLockFile> mLock;
};
