/*
 * The Unix side of the folder walk, working through descriptors: entries are classified without
 * following links, folders are opened with O_NOFOLLOW and identified by device and inode, and a
 * closed parent is found again through ".." and accepted only if its identity matches the one
 * recorded on the way down.
 */
#include "loadfile/delete_docs.h"

#include "loadfile/folder_walk.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_walk {

// Levels further above than this have their descriptor closed and are reopened from below when the
// walk climbs back.
const size_t kOpenLevels = 16;

Kind kindAt(int folderFd, const QByteArray& name) {
  struct stat st;
  // Any failure, not only absence, reads as Missing.
  if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

UniqueFd openFolderPath(const QString& path) {
  return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd openFolder(int folderFd, const QByteArray& name) {
  return UniqueFd(
      ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int identify(int fd, Identity& identity) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  identity.device = st.st_dev;
  identity.file = st.st_ino;
  return 0;
}

int reopenParent(int fd, const Identity& expected, UniqueFd& parent) {
  // A parent that is not the one left on the way down (the tree was moved meanwhile) is never used.
  UniqueFd found(openFolder(fd, ".."));
  if (!found.valid()) return errno;
  Identity identity;
  if (const int error = identify(found.get(), identity)) return error;
  if (identity.device != expected.device || identity.file != expected.file) return ESTALE;
  parent = std::move(found);
  return 0;
}

int list(int fd, std::vector<QByteArray>& files, std::vector<QByteArray>& folders) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a copy keeps `fd`
  // open for the walk.
  const int copy = ::dup(fd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    const int error = errno;
    if (copy >= 0) ::close(copy);
    return error;
  }
  int error = 0;
  for (;;) {
    // Cleared first: a null from readdir with errno still zero is the end of the listing, anything
    // else a failure.
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (!found) {
      error = errno;
      break;
    }
    const QByteArray name(found->d_name);
    if (name == "." || name == "..") continue;
    switch (kindAt(fd, name)) {
      case Kind::Folder:
        folders.push_back(name);
        break;
      case Kind::File:
      case Kind::Link:  // removed as itself, never entered
        files.push_back(name);
        break;
      // An entry gone between the listing and the check is skipped.
      case Kind::Missing:
        break;
    }
  }
  ::closedir(dir);
  return error;
}

}  // namespace folder_walk

int removeEntry(const TreeEntry& entry) {
  const int rc =
      ::unlinkat(entry.folderFd, entry.name.constData(), entry.isFolder ? AT_REMOVEDIR : 0);
  return rc == 0 ? 0 : errno;
}
