#include "loadfile/temp_folder.h"

#include "loadfile/delete_docs.h"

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

namespace {

// This user's own folder with rights for others is made private, not removed: what it holds may be
// the user's own.
bool madePrivate(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         ::fchmod(fd, S_IRWXU) == 0 && isOwnPrivateFolder(fd);
}

}  // namespace

UniqueFd openOwnTempFolder(const QString& mvFolder) {
  if (mvFolder.isEmpty()) return {};
  const UniqueFd parent(
      ::open(QFile::encodeName(mvFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return {};
  UniqueFd folder(
      ::openat(parent.get(), kTempFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.valid() && !isOwnPrivateFolder(folder.get())) folder.reset();
  return folder;
}

TempFolder openTempFolder(const QString& mvFolder) {
  TempFolder result;
  if (mvFolder.isEmpty()) return result;
  const UniqueFd parent(
      ::open(QFile::encodeName(mvFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return result;

  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::mkdirat(parent.get(), kTempFolderName, S_IRWXU) != 0 && errno != EEXIST) return result;
    UniqueFd folder(
        ::openat(parent.get(), kTempFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && (isOwnPrivateFolder(folder.get()) || madePrivate(folder.get()))) {
      result.outcome = TempFolder::Outcome::Ready;
      result.fd = std::move(folder);
      return result;
    }
    folder.reset();
    // Not ours, or not a folder at all: it goes, and is made anew.
    struct stat st;
    if (::fstatat(parent.get(), kTempFolderName, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool removed = S_ISDIR(st.st_mode) ? m_delete_docs(tempFolderPath(mvFolder), false) == 0
                                             : ::unlinkat(parent.get(), kTempFolderName, 0) == 0;
    if (!removed) break;
  }
  result.outcome = TempFolder::Outcome::Foreign;
  return result;
}
