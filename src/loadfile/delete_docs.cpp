#include "loadfile/delete_docs.h"

#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"

#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace {

using folder_walk::Kind;

// One folder of the walk from the given one down to where it is now.
struct Level {
  UniqueFd fd;  // closed while it is more than kOpenLevels above the current folder
  folder_walk::Identity identity;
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
    UniqueFd fd = folder_walk::openFolder(folderFd, name);
    if (!fd.valid()) {
      // Swapped for a link or a file since it was listed: it goes as itself, never entered.
      if (errno == ELOOP || errno == ENOTDIR) return mRemove(entry(folderFd, name, false, top));
      return errno;
    }
    Level level;
    if (const int error = folder_walk::identify(fd.get(), level.identity)) return error;
    std::vector<QByteArray> files;
    if (const int error = folder_walk::list(fd.get(), files, level.folders)) return error;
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
    if (mLevels.size() > folder_walk::kOpenLevels)
      mLevels[mLevels.size() - 1 - folder_walk::kOpenLevels].fd.reset();
    return std::nullopt;
  }

  // Removes the current folder, its content gone (or kept by a failure), and goes back up to its
  // parent. The result for it; negative when the parent cannot be found again.
  qint64 leave() {
    const size_t at = mLevels.size() - 1;
    if (at > 0 && !mLevels[at - 1].fd.valid()) {
      // Opened again from below; a parent that is not the one left on the way down (the tree was
      // moved meanwhile) is never used.
      if (const int error = folder_walk::reopenParent(mLevels[at].fd.get(),
                                                      mLevels[at - 1].identity, mLevels[at - 1].fd))
        return -error;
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
  if (!top) return fileNameText(name);
  if (!trail) return *top;
  QString path = *top;
  for (const QByteArray& folder : *trail) path += u'/' + fileNameText(folder);
  return path + u'/' + fileNameText(name);
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors) {
  return m_delete_docs(folder, continueOnErrors, removeEntry);
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors, const RemoveEntry& remove) {
  if (folder.isEmpty()) return 0;
  const QFileInfo info(folder);
  const UniqueFd parent = folder_walk::openFolderPath(info.absolutePath());
  if (!parent.valid()) return errno == ENOENT ? 0 : errno;
  const QByteArray name = fileNameBytes(info.fileName());
  switch (folder_walk::kindAt(parent.get(), name)) {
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
