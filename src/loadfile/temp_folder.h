#pragma once

#include "loadfile/unique_fd.h"

#include <QString>

// The temporary folder DwnTemp inside the Marvolt folder. The Marvolt folder may be writable by
// other accounts, so DwnTemp is used only when it is this user's own: a real folder (not a link),
// owned by the effective user, with no rights for group or others. It is then used through an open
// descriptor, so renaming or replacing it afterwards cannot redirect what is written into it.

inline constexpr char kTempFolderName[] = "DwnTemp";

// DwnTemp inside `mvFolder`; empty when no Marvolt folder is given.
QString tempFolderPath(const QString& mvFolder);

struct TempFolder {
  enum class Outcome {
    Ready,
    NotMade,  // the Marvolt folder cannot be opened or DwnTemp cannot be created in it
    Foreign,  // a DwnTemp that is not ours is there and cannot be removed safely
  };
  Outcome outcome = Outcome::NotMade;
  UniqueFd fd;  // open on the checked folder when Ready
};

// Makes DwnTemp (owner-only) when missing, or checks the one that is there. This user's
// own folder that others may enter is made private, its content left alone; anything else that
// fails the check is removed (a link or a file as itself, a folder with m_delete_docs, which never
// follows a link) and made anew; it is used unchanged when it passes.
TempFolder openTempFolder(const QString& mvFolder);

// DwnTemp inside `mvFolder` as it stands, when it is this user's own private folder (never through
// a link, never made, never changed); invalid otherwise.
UniqueFd openOwnTempFolder(const QString& mvFolder);

// True when the folder open as `fd` is this user's own in the sense above (links not followed): on
// Windows, owned by this user's account with a protected access list that lets no one else in.
bool isOwnPrivateFolder(int fd);
