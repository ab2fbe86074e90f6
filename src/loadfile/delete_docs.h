#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// How deep a tree m_delete_docs goes: a folder this many levels below the given one is not
// entered, and the removal reports ELOOP for it. No tree a load makes comes near it; one that does
// was built to exhaust the walk.
inline constexpr int kMaxTreeDepth = 1024;

// One entry of a tree about to be removed. The removal goes through the folder's open descriptor
// and the entry's name, so a folder renamed or replaced while the walk runs cannot redirect it.
struct TreeEntry {
  int folderFd;     // the folder that holds the entry (-1 where the platform has none)
  QByteArray name;  // its name in that folder
  bool isFolder;    // an empty folder, or anything else (links of every kind count as files)
  // Where it lies, for messages and tests: made into a path only when asked for, so a deep tree
  // costs no path per level.
  const QString* top = nullptr;                    // the folder given to the walk
  const std::vector<QByteArray>* trail = nullptr;  // the folders from it down; null: `top` itself

  QString path() const;
};

// Removes one entry: a file or an empty folder. Returns 0 when it is gone, otherwise the file
// system's error number for the failed removal.
using RemoveEntry = std::function<int(const TreeEntry& entry)>;

// The platform's own removal (unlinkat on Unix; on Windows the removal of the entry opened as
// itself, by its handle).
int removeEntry(const TreeEntry& entry);

// Removes `folder` with everything in it, depth first: at every level the files go first, in the
// order the file system lists them, then each subfolder, then the folder itself. The walk goes by
// descriptors: links are removed as links and never entered, also one swapped in for a subfolder
// while the walk runs, so nothing outside `folder` is touched. It keeps a bounded number of
// descriptors open whatever the depth (on Windows, where no handle leads to a folder's parent, one
// per level), and goes no deeper than kMaxTreeDepth.
// Returns 0 when the folder is gone or there was nothing to remove (no folder given, or it does not
// exist), otherwise the error number of the first removal that failed; the folder then stays.
// A folder that cannot be listed counts as a failed removal with the listing's error number; on
// Unix, a folder moved out of the tree while the walk is below it ends the walk with ESTALE.
// `continueOnErrors` false stops at the first failure; true tries everything else first.
qint64 m_delete_docs(const QString& folder, bool continueOnErrors);
qint64 m_delete_docs(const QString& folder, bool continueOnErrors, const RemoveEntry& remove);
