#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/plaintext_file.h"
#include "loadfile/windows_file.h"

#include <algorithm>

#include <io.h>

namespace {

// A main file's attributes. Only "hidden" is the mark a left-over one is known by: some file
// systems keep no "temporary" attribute once the file is closed.
constexpr ULONG kMainFileMark = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

QString describe(DWORD error) { return qt_error_string(static_cast<int>(error)); }

// Whether the file open as `handle` is a main file of this user's that a crash left: marked, a
// file and not a link, with no other name through which anyone else still reaches it.
bool leftMainFile(HANDLE handle, const std::vector<BYTE>& user) {
  winfile::Identity identity;
  if (!winfile::identityOf(handle, identity) || identity.isFolder() || identity.isReparsePoint() ||
      !(identity.attributes & FILE_ATTRIBUTE_HIDDEN) || identity.links != 1)
    return false;
  const std::vector<BYTE> owner = winfile::ownerSid(handle);
  return !owner.empty() && !user.empty() &&
         ::EqualSid(const_cast<BYTE*>(owner.data()), const_cast<BYTE*>(user.data()));
}

OVERLAPPED at(qint64 offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(static_cast<quint64>(offset) >> 32);
  return where;
}

}  // namespace

PlaintextFile::~PlaintextFile() {
  if (mFd >= 0) ::_close(mFd);
}

std::unique_ptr<PlaintextFile> PlaintextFile::createUnnamed(int dirFd, const QByteArray& name,
                                                            int& error) {
  return createAndUnlink(dirFd, name, error);
}

std::unique_ptr<PlaintextFile> PlaintextFile::createAndUnlink(int dirFd, const QByteArray& name,
                                                              int& error) {
  // New only, never through a link, shared with no one, and gone with its last handle; the
  // owner-only access list comes from DwnTemp. Marked, so that a copy a system crash left behind is
  // known as a main file at the next start; "temporary" also keeps its pages in memory where there
  // is room, rather than on the disk.
  DWORD failure = 0;
  const int fd = winfile::openAt(
      dirFd, fileNameText(name), GENERIC_READ | GENERIC_WRITE | DELETE, 0, FILE_CREATE,
      FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE | FILE_OPEN_REPARSE_POINT, failure, nullptr,
      kMainFileMark);
  error = winfile::errnoOf(failure);
  return std::unique_ptr<PlaintextFile>(fd < 0 ? nullptr : new PlaintextFile(fd, {}));
}

void PlaintextFile::removeCrashLeftovers(int dirFd) {
  std::vector<QByteArray> files;
  std::vector<QByteArray> folders;
  if (folder_walk::list(dirFd, files, folders) != 0) return;
  const std::vector<BYTE> user = winfile::currentUserSid();
  for (const QByteArray& name : files) {
    DWORD error = 0;
    const UniqueFd fd(winfile::openForRemoval(dirFd, fileNameText(name), FILE_NON_DIRECTORY_FILE,
                                              error, READ_CONTROL));
    if (fd.valid() && leftMainFile(winfile::handleOf(fd.get()), user))
      winfile::removeByHandle(winfile::handleOf(fd.get()));
  }
}

bool PlaintextFile::removeLeftover(int dirFd, const QByteArray& name) {
  DWORD error = 0;
  const int fd = winfile::openForRemoval(dirFd, fileNameText(name), FILE_NON_DIRECTORY_FILE, error);
  if (fd < 0) return error == ERROR_FILE_NOT_FOUND;
  const bool removed = winfile::removeByHandle(winfile::handleOf(fd)) == 0;
  ::_close(fd);
  return removed;
}

std::shared_ptr<const PlaintextFile> PlaintextFile::openExisting(const QString& path) {
  DWORD error = 0;
  // Shared as any file is on Unix: a program that holds it open does not keep it from being read.
  const int fd = winfile::openAt(-1, path, GENERIC_READ, winfile::kShareAll, FILE_OPEN,
                                 FILE_NON_DIRECTORY_FILE, error);
  return std::shared_ptr<const PlaintextFile>(
      new PlaintextFile(fd, fd < 0 ? describe(error) : QString()));
}

qint64 PlaintextFile::size() const {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(winfile::handleOf(mFd), &size) ? size.QuadPart : -1;
}

qint64 PlaintextFile::readAt(char* data, qint64 size, qint64 offset) const {
  OVERLAPPED where = at(offset);
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
  if (::ReadFile(winfile::handleOf(mFd), data, wanted, &read, &where)) return read;
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;
  mError = describe(error);
  return -1;
}

bool PlaintextFile::append(const char* data, qint64 size) {
  const HANDLE handle = winfile::handleOf(mFd);
  while (size > 0) {
    const qint64 end = this->size();
    OVERLAPPED where = at(end);
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
    if (end < 0 || !::WriteFile(handle, data, piece, &written, &where)) {
      mError = describe(::GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}
