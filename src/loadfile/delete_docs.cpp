#include "loadfile/delete_docs.h"

#include "loadfile/unique_fd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Kind { Missing, File, Link, Folder };
struct Listing {
  int error = 0;
  std::vector<QByteArray> files;
  std::vector<QByteArray> folders;
};

Kind kindAt(int folderFd, const char* name) {
  struct stat st;
  if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

// The entries of the folder open as `fd` (which stays open), files and links apart from folders.
Listing list(int fd) {
  Listing listing;
  const int copy = ::dup(fd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    listing.error = errno;
    if (copy >= 0) ::close(copy);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      listing.error = errno;
      break;
    }
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    switch (kindAt(fd, name.constData())) {
      case Kind::Folder:
        listing.folders.push_back(name);
        break;
      case Kind::File:
      case Kind::Link:  // removed as itself, never entered
        listing.files.push_back(name);
        break;
      case Kind::Missing:
        break;
    }
  }
  ::closedir(dir);
  return listing;
}

QString childPath(const QString& folder, const QByteArray& name) {
  return folder + u'/' + QFile::decodeName(name);
}

qint64 deleteTree(const TreeEntry& self, bool continueOnErrors, const RemoveEntry& remove) {
  const UniqueFd fd(::openat(self.folderFd, self.name.constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    // Swapped for a link or a file since it was listed: it goes as itself, never entered.
    if (errno == ELOOP || errno == ENOTDIR)
      return remove({self.folderFd, self.name, self.path, false});
    return errno;
  }
  const Listing listing = list(fd.get());
  if (listing.error != 0) return listing.error;

  qint64 first = 0;
  for (const QByteArray& file : listing.files) {
    const int error = remove({fd.get(), file, childPath(self.path, file), false});
    if (error == 0) continue;
    if (!continueOnErrors) return error;
    if (first == 0) first = error;
  }
  for (const QByteArray& sub : listing.folders) {
    const qint64 error =
        deleteTree({fd.get(), sub, childPath(self.path, sub), true}, continueOnErrors, remove);
    if (error == 0) continue;
    if (!continueOnErrors) return error;
    if (first == 0) first = error;
  }
  if (first != 0) return first;
  return remove(self);
}

}  // namespace

int removeEntry(const TreeEntry& entry) {
  const int rc =
      ::unlinkat(entry.folderFd, entry.name.constData(), entry.isFolder ? AT_REMOVEDIR : 0);
  return rc == 0 ? 0 : errno;
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors) {
  return m_delete_docs(folder, continueOnErrors, removeEntry);
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors, const RemoveEntry& remove) {
  if (folder.isEmpty()) return 0;
  const QFileInfo info(folder);
  const UniqueFd parent(::open(QFile::encodeName(info.absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return errno == ENOENT ? 0 : errno;
  const TreeEntry self{parent.get(), QFile::encodeName(info.fileName()), folder, true};
  switch (kindAt(parent.get(), self.name.constData())) {
    case Kind::Missing:
      return 0;
    case Kind::Link:
      // A link given as the folder goes as a link: what it points at lies outside.
      return remove({self.folderFd, self.name, self.path, false});
    case Kind::File:
      return ENOTDIR;  // cannot be listed, and so is reported
    case Kind::Folder:
      break;
  }
  return deleteTree(self, continueOnErrors, remove);
}
