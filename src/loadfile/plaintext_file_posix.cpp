/*
 * Implements PlaintextFile on POSIX: the main file is made without a name, or made and unlinked at
 * once, and then read and appended through the descriptor it owns, which the destructor closes.
 * The creators report failure as an errno in `error`; readAt and append keep the reason as text
 * for errorString().
 */
#include "loadfile/plaintext_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describe(int error) { return qt_error_string(error); }

}  // namespace

PlaintextFile::~PlaintextFile() {
  if (mFd >= 0) ::close(mFd);
}

std::unique_ptr<PlaintextFile> PlaintextFile::createUnnamed(int dirFd, const QByteArray& name,
                                                            int& error) {
  error = 0;
#ifdef O_TMPFILE
  // Never named at all where the file system allows it.
  int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return std::unique_ptr<PlaintextFile>(new PlaintextFile(fd, {}));
  // Only these errors send it to the named fallback, as signs that an unnamed file cannot be made
  // here; any other failure is returned as it is.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = errno;
    return nullptr;
  }
#endif
  return createAndUnlink(dirFd, name, error);
}

std::unique_ptr<PlaintextFile> PlaintextFile::createAndUnlink(int dirFd, const QByteArray& name,
                                                              int& error) {
  error = 0;
  // New only, never through a link, owner-only.
  int made = ::openat(dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
  if (made < 0) {
    error = errno;
    return nullptr;
  }
  std::unique_ptr<PlaintextFile> file(new PlaintextFile(made, {}));
  // Returning null here lets `file` close the descriptor it holds.
  if (::unlinkat(dirFd, name.constData(), 0) != 0) {
    error = errno;
    return nullptr;
  }
  return file;
}

void PlaintextFile::removeCrashLeftovers(int) {}

bool PlaintextFile::removeLeftover(int dirFd, const QByteArray& name) {
  // ENOENT counts as success: no leftover is left.
  return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
}

std::shared_ptr<const PlaintextFile> PlaintextFile::openExisting(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  // Saved at once, before any later call can change errno.
  const int error = errno;
  return std::shared_ptr<const PlaintextFile>(
      new PlaintextFile(fd, fd < 0 ? describe(error) : QString()));
}

qint64 PlaintextFile::size() const {
  struct stat st;
  return ::fstat(mFd, &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

qint64 PlaintextFile::readAt(char* data, qint64 size, qint64 offset) const {
  // Only interrupted reads are retried; a short count is returned as it is.
  for (;;) {
    const ssize_t n = ::pread(mFd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    mError = describe(errno);
    return -1;
  }
}

bool PlaintextFile::append(const char* data, qint64 size) {
  // Write may take fewer bytes than asked, so the loop moves past what was written until all is;
  // EINTR retries, and a size of 0 returns true with nothing written.
  while (size > 0) {
    const ssize_t n = ::write(mFd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      mError = describe(errno);
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}
