#pragma once

#include "loadfile/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

// The file system calls m_delete_docs walks a tree with, all through open folders and never
// through a link. Each platform has its own form of them. Failures are error numbers (errno
// values) on every platform.
namespace folder_walk {

enum class Kind { Missing, File, Link, Folder };

// Folder descriptors kept open above the current one; those further up are closed and found again
// through reopenParent on the way back.
extern const size_t kOpenLevels;

// What `name` in the folder open as `folderFd` is, links not followed.
Kind kindAt(int folderFd, const QByteArray& name);
// The folder at `path`, links in the path followed; invalid with errno set.
UniqueFd openFolderPath(const QString& path);
// The folder `name` inside `folderFd`, never through a link; invalid with errno set, ELOOP or
// ENOTDIR when a link or a file is there now.
UniqueFd openFolder(int folderFd, const QByteArray& name);

// Which folder a descriptor holds, to tell it again later.
struct Identity {
  quint64 device = 0;
  quint64 file = 0;
};
// 0, or the error number.
int identify(int fd, Identity& identity);
// The parent of the folder open as `fd`, only when it is still the folder `expected`: 0, or the
// error number (ESTALE where it is another folder now).
int reopenParent(int fd, const Identity& expected, UniqueFd& parent);

// The entries of the folder open as `fd`, files and links apart from folders: 0, or the listing's
// error number.
int list(int fd, std::vector<QByteArray>& files, std::vector<QByteArray>& folders);

}  // namespace folder_walk
