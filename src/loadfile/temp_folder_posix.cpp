/*
 * POSIX form of DwnTemp: created with mode 0700 when missing, reopened without following links,
 * and judged by its fstat owner and permission bits.
 */
#include "loadfile/temp_folder.h"
#include "loadfile/temp_folder_platform.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isOwnPrivateFolder(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

namespace temp_folder {

UniqueFd openMarvoltFolder(const QString& mvFolder) {
  return UniqueFd(
      ::open(QFile::encodeName(mvFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool makeOrOpen(int parent, UniqueFd& folder) {
  // EEXIST passes, so the entry already there is opened and judged by the caller.
  if (::mkdirat(parent, kTempFolderName, S_IRWXU) != 0 && errno != EEXIST) return false;
  folder = openExisting(parent);
  return true;
}

UniqueFd openExisting(int parent) {
  return UniqueFd(
      ::openat(parent, kTempFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool madePrivate(int fd) {
  struct stat st;
  // The owner is checked before fchmod, so another user's folder is never changed; the last check
  // confirms the new mode.
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         ::fchmod(fd, S_IRWXU) == 0 && isOwnPrivateFolder(fd);
}

}  // namespace temp_folder
