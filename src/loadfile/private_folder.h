#pragma once

#include "loadfile/unique_fd.h"

#include <QString>

// A folder that holds copies of the user's data beside a folder other accounts may share (the
// restore points beside the database): it is used only when it is this user's own private folder,
// opened as itself (a link or junction put in its place is never followed), and what is made in it
// is owner-only too.

// `name` inside the folder `parent`, made owner-only when missing (with `create`), and opened;
// invalid when it cannot be opened or what stands there is not this user's private folder.
UniqueFd openPrivateFolder(const QString& parent, const QString& name, bool create);

// Makes `name` in the folder open as `folder`: a new, empty, owner-only file (never one that is
// already there, a link included), returned open for writing; invalid when it cannot be made.
UniqueFd makePrivateFile(int folder, const QString& name);

// Puts what was written to the file open as `file` (by any handle) on disk; false when that failed.
bool syncFile(int file);

// The free space (bytes) on the disk of the folder open as `folder`; -1 when it cannot be told.
// Asked of the open folder itself, not of a volume's name (Wine's volume service cannot answer
// everything Qt asks of a volume, and falls over).
qint64 freeSpaceOf(int folder);
// The same for the folder `path`, opened only to ask.
qint64 freeSpaceAt(const QString& path);

// A path to the folder open as `folder` (found at `path`) that keeps reaching that same folder for
// what must be opened by a path (SQLite's files): through the process's own open descriptor where
// the system has one (/proc/self/fd), so that a folder another account moves or swaps in above it
// is not followed. On Windows the open folder cannot be moved or removed meanwhile (it is opened
// without sharing its removal), so its path is the path.
QString heldFolderPath(int folder, const QString& path);

// Puts the folder's entries (a rename just made in it) on disk, where the platform needs asking.
void syncFolder(int folder);
