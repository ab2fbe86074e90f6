#include "load/load_lock.h"
#include "loadfile/account_name_windows.h"
#include "loadfile/windows_file.h"

#include <vector>

namespace {

constexpr const char* kName = LoadLock::kFileName;
// Never through a link, never a folder.
constexpr ULONG kFileOnly = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;

// The account that owns what is under the lock file's name, opened as itself.
QString ownerOf(int folder) {
  DWORD error = 0;
  const UniqueFd fd(winfile::openAt(folder, QString::fromLatin1(kName), READ_CONTROL,
                                    winfile::kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, error));
  std::vector<BYTE> owner =
      fd.valid() ? winfile::ownerSid(winfile::handleOf(fd.get())) : std::vector<BYTE>();
  return owner.empty() ? QString() : accountName(owner.data());
}

LoadLock::Result notMade(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return LoadLock::Result::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return LoadLock::Result::NoRights;
    default:
      return LoadLock::Result::Failed;
  }
}

}  // namespace

UniqueFd LoadLock::openFolder(const QString& mvFolder, Result& failure) {
  DWORD error = 0;
  UniqueFd folder(winfile::openAt(-1, mvFolder, FILE_TRAVERSE | FILE_LIST_DIRECTORY,
                                  winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
  if (!folder.valid()) failure = notMade(error);
  return folder;
}

bool LoadLock::stillNamed(int folder, int fd) {
  // Where the system removes a name at once (POSIX semantics), a holder letting go leaves its file
  // without a name while others may still have it open.
  DWORD error = 0;
  const UniqueFd named(winfile::openAt(folder, QString::fromLatin1(kName), FILE_READ_ATTRIBUTES,
                                       winfile::kShareAll, FILE_OPEN, kFileOnly, error));
  winfile::Identity held;
  winfile::Identity now;
  return named.valid() && winfile::identityOf(winfile::handleOf(fd), held) &&
         winfile::identityOf(winfile::handleOf(named.get()), now) && held.volume == now.volume &&
         held.file == now.file;
}

LoadLock::Result LoadLock::lockFileOf(int folder, UniqueFd& fd) {
  const QString name = QString::fromLatin1(kName);
  // The file holds nothing but its lock, and every account must be able to open it to lock it:
  // one left by a killed load of ours never keeps another account from loading.
  winfile::OwnerOnly security(true);
  DWORD error = 0;
  // A holder letting go removes the file with its last handle: until then it cannot be opened,
  // and a moment later it is gone and made anew.
  for (int attempt = 0; attempt < 50; ++attempt) {
    fd = UniqueFd(winfile::openAt(folder, name, GENERIC_READ | GENERIC_WRITE | DELETE,
                                  winfile::kShareAll, FILE_OPEN_IF, kFileOnly, error,
                                  security.valid() ? security.get() : nullptr));
    if (fd.valid() || error != ERROR_DELETE_PENDING) break;
    ::Sleep(10);
  }
  if (!fd.valid()) {
    if (error == ERROR_DELETE_PENDING) return Result::Failed;
    if (error != ERROR_ACCESS_DENIED) return notMade(error);
    // Another account's lock file, or a read-only disk: a lock on a handle open for reading
    // excludes as well. Should that account hold it, a process of theirs is loading.
    DWORD readError = 0;
    fd = UniqueFd(winfile::openAt(folder, name, GENERIC_READ, winfile::kShareAll, FILE_OPEN,
                                  kFileOnly, readError));
    if (!fd.valid()) {
      if (readError == ERROR_FILE_NOT_FOUND) return notMade(error);
      mOwner = ownerOf(folder);
      return Result::Unusable;
    }
  }
  winfile::Identity identity;
  if (!winfile::identityOf(winfile::handleOf(fd.get()), identity) || identity.isReparsePoint()) {
    fd.reset();
    mOwner = ownerOf(folder);
    return Result::Unusable;
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(winfile::handleOf(fd.get()),
                    LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Result::Held : Result::Failed;
  return Result::Taken;
}

void LoadLock::letGo(int, int fd) {
  // By its own handle, so it is always the file held that goes.
  const HANDLE handle = winfile::handleOf(fd);
  winfile::removeByHandle(handle);
  OVERLAPPED whole{};
  ::UnlockFileEx(handle, 0, 1, 0, &whole);
}
