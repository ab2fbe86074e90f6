#include "loadfile/delete_docs.h"

#include "loadfile/unique_fd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Descriptors kept open on the folders above the current one; those further up are closed and
// opened again through ".." on the way back.
constexpr size_t kOpenLevels = 16;

enum class Kind { Missing, File, Link, Folder };

Kind kindAt(int folderFd, const char* name) {
  struct stat st;
  if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

int openFolder(int folderFd, const char* name) {
  return ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One folder of the walk from the given one down to where it is now.
struct Level {
  UniqueFd fd;  // closed while it is more than kOpenLevels above the current folder
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<QByteArray> folders;  // its subfolders, in listing order
  size_t next = 0;                  // the next of them to go
  qint64 first = 0;                 // its first failure, with continue-on-errors
};

class Walk {
 public:
  Walk(const QString& top, bool continueOnErrors, const RemoveEntry& remove)
      : mTop(top), mContinue(continueOnErrors), mRemove(remove) {}

  qint64 run(int parentFd, const QByteArray& name) {
    mTopParent = parentFd;
    mTopName = name;
    if (const auto result = enter(parentFd, name)) return *result;
    for (;;) {
      const size_t at = mLevels.size() - 1;
      qint64 result = 0;
      if (mLevels[at].next < mLevels[at].folders.size()) {
        const QByteArray sub = std::move(mLevels[at].folders[mLevels[at].next++]);
        if (mLevels.size() >= static_cast<size_t>(kMaxTreeDepth)) {
          result = ELOOP;
        } else {
          const auto entered = enter(mLevels[at].fd.get(), sub);
          if (!entered) continue;
          result = *entered;
        }
      } else {
        result = leave();
        if (result < 0) return -result;  // lost the way back up: nothing more can be done
        if (mLevels.empty()) return result;
      }
      if (result == 0) continue;
      if (!mContinue) return result;
      if (mLevels.back().first == 0) mLevels.back().first = result;
    }
  }

 private:
  TreeEntry entry(int folderFd, const QByteArray& name, bool isFolder, bool top = false) const {
    return {folderFd, name, isFolder, &mTop, top ? nullptr : &mTrail};
  }

  // Opens the folder `name`, removes its files and makes it the current level; or, when it is not
  // entered, the result for it.
  std::optional<qint64> enter(int folderFd, const QByteArray& name) {
    const bool top = mLevels.empty();
    UniqueFd fd(openFolder(folderFd, name.constData()));
    if (!fd.valid()) {
      // Swapped for a link or a file since it was listed: it goes as itself, never entered.
      if (errno == ELOOP || errno == ENOTDIR) return mRemove(entry(folderFd, name, false, top));
      return errno;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    Level level;
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    std::vector<QByteArray> files;
    if (const int error = list(fd.get(), files, level.folders)) return error;
    if (!top) mTrail.push_back(name);
    for (const QByteArray& file : files) {
      const int error = mRemove(entry(fd.get(), file, false));
      if (error == 0) continue;
      if (!mContinue) {
        if (!top) mTrail.pop_back();
        return error;
      }
      if (level.first == 0) level.first = error;
    }
    level.fd = std::move(fd);
    mLevels.push_back(std::move(level));
    if (mLevels.size() > kOpenLevels) mLevels[mLevels.size() - 1 - kOpenLevels].fd.reset();
    return std::nullopt;
  }

  // Removes the current folder, its content gone (or kept by a failure), and goes back up to its
  // parent. The result for it; negative when the parent cannot be found again.
  qint64 leave() {
    const size_t at = mLevels.size() - 1;
    if (at > 0 && !mLevels[at - 1].fd.valid()) {
      // Opened again from below; a parent that is not the one left on the way down (the tree was
      // moved meanwhile) is never used.
      UniqueFd parent(openFolder(mLevels[at].fd.get(), ".."));
      struct stat st;
      if (!parent.valid() || ::fstat(parent.get(), &st) != 0 || st.st_dev != mLevels[at - 1].dev ||
          st.st_ino != mLevels[at - 1].ino)
        return parent.valid() ? -ESTALE : -errno;
      mLevels[at - 1].fd = std::move(parent);
    }
    const qint64 first = mLevels[at].first;
    mLevels.pop_back();
    const bool top = mLevels.empty();
    const QByteArray name = top ? mTopName : mTrail.back();
    if (!top) mTrail.pop_back();
    if (first != 0) return first;
    const int folderFd = top ? mTopParent : mLevels.back().fd.get();
    const int error = mRemove(entry(folderFd, name, true, top));
    // Swapped for a file or a link after it was entered: what is there now goes as itself.
    if (error == ENOTDIR) return mRemove(entry(folderFd, name, false, top));
    return error;
  }

  // The entries of the folder open as `fd` (which stays open), files and links apart from folders.
  static int list(int fd, std::vector<QByteArray>& files, std::vector<QByteArray>& folders) {
    const int copy = ::dup(fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
      const int error = errno;
      if (copy >= 0) ::close(copy);
      return error;
    }
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir);
      if (!found) {
        error = errno;
        break;
      }
      const QByteArray name(found->d_name);
      if (name == "." || name == "..") continue;
      switch (kindAt(fd, name.constData())) {
        case Kind::Folder:
          folders.push_back(name);
          break;
        case Kind::File:
        case Kind::Link:  // removed as itself, never entered
          files.push_back(name);
          break;
        case Kind::Missing:
          break;
      }
    }
    ::closedir(dir);
    return error;
  }

  const QString& mTop;
  const bool mContinue;
  const RemoveEntry& mRemove;
  int mTopParent = -1;
  QByteArray mTopName;
  std::vector<Level> mLevels;
  std::vector<QByteArray> mTrail;  // the names of the levels below the top one
};

}  // namespace

QString TreeEntry::path() const {
  if (!top) return QFile::decodeName(name);
  if (!trail) return *top;
  QString path = *top;
  for (const QByteArray& folder : *trail) path += u'/' + QFile::decodeName(folder);
  return path + u'/' + QFile::decodeName(name);
}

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
  const QByteArray name = QFile::encodeName(info.fileName());
  switch (kindAt(parent.get(), name.constData())) {
    case Kind::Missing:
      return 0;
    case Kind::Link:
      // A link given as the folder goes as a link: what it points at lies outside.
      return remove({parent.get(), name, false, &folder, nullptr});
    case Kind::File:
      return ENOTDIR;  // cannot be listed, and so is reported
    case Kind::Folder:
      break;
  }
  return Walk(folder, continueOnErrors, remove).run(parent.get(), name);
}
