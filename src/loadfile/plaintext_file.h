#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The deciphered main file, held open. Made for a load it has no name at any moment (it is created
// unnamed inside the checked DwnTemp, or its name is removed the instant it exists), so no other
// process can swap it or read it by name, and the system frees it when the last descriptor goes —
// also after SIGKILL or a power cut. On Windows it keeps its name but is opened with no sharing and
// removed when closed, which the system does however the process ends. Every reader reads at
// offsets of its own, so the header check and each module start from the beginning without sharing
// a file position.
class PlaintextFile {
 public:
  ~PlaintextFile();
  PlaintextFile(const PlaintextFile&) = delete;
  PlaintextFile& operator=(const PlaintextFile&) = delete;

  // A new, owner-only file without a name inside the folder open as `dirFd`; `name` is the name it
  // would have (used only where the platform cannot create a file without one, and then removed at
  // once). Null with `error` set (an errno) when it cannot be made.
  static std::unique_ptr<PlaintextFile> createUnnamed(int dirFd, const QByteArray& name,
                                                      int& error);
  // The form createUnnamed falls back to where the file system has no files without a name: made
  // new under `name` (never through a link) and its name removed before anything is written.
  static std::unique_ptr<PlaintextFile> createAndUnlink(int dirFd, const QByteArray& name,
                                                        int& error);
  // Removes a file named `name` that an earlier program left in the folder open as `dirFd`, so a
  // new main file replaces it rather than being appended to. True when none is left.
  static bool removeLeftover(int dirFd, const QByteArray& name);
  // Removes the main files that a crash of the whole system left in this user's own DwnTemp, open
  // as `dirFd` (on Windows, where a main file keeps its name while it is open, a power cut leaves
  // it there); only files marked as main files when they were made, owned by this user and with no
  // other name. Call with the load lock held. Nothing to do where a main file never has a name.
  static void removeCrashLeftovers(int dirFd);
  // An existing plain file opened for reading by its path (the packer, the checks of a plain main
  // file, tests). Check isOpen(): a failure keeps its reason for the message.
  static std::shared_ptr<const PlaintextFile> openExisting(const QString& path);

  bool isOpen() const { return mFd >= 0; }
  QString errorString() const { return mError; }
  int fd() const { return mFd; }

  // Its size in bytes; -1 when it cannot be told.
  qint64 size() const;
  // Up to `size` bytes at `offset`; 0 at the end, -1 on a read error (errorString() tells).
  qint64 readAt(char* data, qint64 size, qint64 offset) const;
  // Appends all `size` bytes; false on a write error (a full disk, say).
  bool append(const char* data, qint64 size);

 private:
  PlaintextFile(int fd, QString error) : mFd(fd), mError(std::move(error)) {}

  int mFd = -1;
  mutable QString mError;
};
