#pragma once

// What each platform's form of the temporary folder provides to the shared logic in
// temp_folder.cpp. Only the temp_folder files include it.

#include "loadfile/unique_fd.h"

#include <QString>

namespace temp_folder {

// The Marvolt folder, to work inside; invalid when it cannot be opened.
UniqueFd openMarvoltFolder(const QString& mvFolder);

// DwnTemp inside `parent`, made owner-only when missing, or opened as it is (never through a
// link). False when it cannot be made; true with `folder` invalid when something that cannot be
// opened as this user's folder stands there (a link, a file, another account's folder).
bool makeOrOpen(int parent, UniqueFd& folder);

// DwnTemp inside `parent` as it is, never made and never through a link; invalid when missing or
// not a folder.
UniqueFd openExisting(int parent);

// This user's own folder that others may enter, made private (open as `fd`): what it holds may be
// the user's own, so it is not removed. True when it is private now.
bool madePrivate(int fd);

}  // namespace temp_folder
