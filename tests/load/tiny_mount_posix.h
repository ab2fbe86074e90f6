// A small memory file system mounted for a test (root only): a disk that is full or read-only on
// demand. Shared by the POSIX tests of what a load does when the disk fails it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A small memory file system mounted for a test (root only), gone with the object.
class TinyMount {
 public:
  TinyMount(const QString& path, unsigned long flags, const char* options) : mPath(path) {
    QDir().mkpath(path);
    mMounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, options) == 0;
  }
  ~TinyMount() {
    if (mMounted) ::umount2(QFile::encodeName(mPath).constData(), MNT_DETACH);
  }
  bool mounted() const { return mMounted; }
  // Read-only from now on, with what was written before.
  bool remountReadOnly() {
    return mMounted && ::mount("tmpfs", QFile::encodeName(mPath).constData(), "tmpfs",
                               MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  QString mPath;
  bool mMounted = false;
};
