#include "loadfile/delete_docs.h"
#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/windows_file.h"

#include <cerrno>

namespace {

// What `name` is, opened as itself for `access`; invalid with errno set.
UniqueFd openEntry(int folderFd, const QByteArray& name, ACCESS_MASK access, ULONG options,
                   winfile::Identity& identity) {
  DWORD error = 0;
  UniqueFd fd(winfile::openAt(folderFd, fileNameText(name), access | FILE_READ_ATTRIBUTES,
                              winfile::kShareAll, FILE_OPEN, options | FILE_OPEN_REPARSE_POINT,
                              error));
  if (!fd.valid()) {
    errno = winfile::errnoOf(error);
  } else if (!winfile::identityOf(winfile::handleOf(fd.get()), identity)) {
    errno = winfile::errnoOf(::GetLastError());
    fd.reset();
  }
  return fd;
}

}  // namespace

namespace folder_walk {

// A handle's folder cannot be opened through "..": every level stays open, which the depth limit
// bounds.
const size_t kOpenLevels = kMaxTreeDepth;

Kind kindAt(int folderFd, const QByteArray& name) {
  winfile::Identity identity;
  if (!openEntry(folderFd, name, 0, 0, identity).valid()) return Kind::Missing;
  if (identity.isReparsePoint()) return Kind::Link;
  return identity.isFolder() ? Kind::Folder : Kind::File;
}

UniqueFd openFolderPath(const QString& path) {
  DWORD error = 0;
  UniqueFd fd(winfile::openAt(-1, path, FILE_LIST_DIRECTORY | FILE_TRAVERSE, winfile::kShareAll,
                              FILE_OPEN, FILE_DIRECTORY_FILE, error));
  if (!fd.valid()) errno = winfile::errnoOf(error);
  return fd;
}

UniqueFd openFolder(int folderFd, const QByteArray& name) {
  winfile::Identity identity;
  UniqueFd fd =
      openEntry(folderFd, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_DIRECTORY_FILE, identity);
  if (fd.valid() && identity.isReparsePoint()) {
    fd.reset();
    errno = ELOOP;
  }
  return fd;
}

int identify(int fd, Identity& identity) {
  winfile::Identity found;
  if (!winfile::identityOf(winfile::handleOf(fd), found)) return winfile::errnoOf(::GetLastError());
  identity.device = found.volume;
  identity.file = found.file;
  return 0;
}

int reopenParent(int, const Identity&, UniqueFd&) { return EOPNOTSUPP; }

int list(int fd, std::vector<QByteArray>& files, std::vector<QByteArray>& folders) {
  const HANDLE handle = winfile::handleOf(fd);
  alignas(8) char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(handle, kind, buffer, sizeof buffer)) {
      const DWORD error = ::GetLastError();
      return error == ERROR_NO_MORE_FILES ? 0 : winfile::errnoOf(error);
    }
    kind = FileIdBothDirectoryInfo;
    for (const char* at = buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // The code units as they are: a conversion could drop a leading byte order mark or change
      // an unpaired surrogate, and the name would no longer open.
      const QString text(reinterpret_cast<const QChar*>(entry->FileName),
                         entry->FileNameLength / sizeof(wchar_t));
      if (text != QLatin1String(".") && text != QLatin1String("..")) {
        const DWORD attributes = entry->FileAttributes;
        // Links and junctions are removed as themselves, never entered.
        const bool folder =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        (folder ? folders : files).push_back(fileNameBytes(text));
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

}  // namespace folder_walk

int removeEntry(const TreeEntry& entry) {
  DWORD error = 0;
  const UniqueFd fd(winfile::openForRemoval(entry.folderFd, fileNameText(entry.name),
                                            entry.isFolder ? FILE_DIRECTORY_FILE : 0, error));
  if (!fd.valid()) return winfile::errnoOf(error);
  winfile::Identity identity;
  if (!winfile::identityOf(winfile::handleOf(fd.get()), identity))
    return winfile::errnoOf(::GetLastError());
  // As on Unix: a folder is not removed as a file, nor a link or a file as a folder.
  const bool folder = identity.isFolder() && !identity.isReparsePoint();
  if (folder != entry.isFolder) return entry.isFolder ? ENOTDIR : EISDIR;
  return winfile::removeByHandle(winfile::handleOf(fd.get()));
}
