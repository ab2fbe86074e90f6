#pragma once

#include <QString>

#include <functional>

// Removes one entry of a tree: a file (links of every kind count as files) or an empty folder.
// Returns 0 when it is gone, otherwise the file system's error number for the failed removal.
using RemoveEntry = std::function<int(const QString& path, bool isFolder)>;

// The platform's own removal (unlink / rmdir on Unix).
int removeEntry(const QString& path, bool isFolder);

// Removes `folder` with everything in it, depth first: at every level the files go first, in the
// order the file system lists them, then each subfolder, then the folder itself. Links are removed
// as links and never followed, so nothing outside `folder` is touched.
// Returns 0 when the folder is gone or there was nothing to remove (no folder given, or it does not
// exist), otherwise the error number of the first removal that failed; the folder then stays.
// A folder that cannot be listed counts as a failed removal with the listing's error number.
// `continueOnErrors` false stops at the first failure; true tries everything else first.
qint64 m_delete_docs(const QString& folder, bool continueOnErrors);
qint64 m_delete_docs(const QString& folder, bool continueOnErrors, const RemoveEntry& remove);
