/*
 * Ownership and mode come from lstat, so a link is judged as itself, never through its target.
 */
#include "loadfile/file_owner.h"

#include "loadfile/account_name_posix.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

QString foreignOwner(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
  // Owned by the effective user or by root (uid 0): trusted.
  if (st.st_uid == ::geteuid() || st.st_uid == 0) return {};
  return accountName(st.st_uid);
}

bool writableByEveryone(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}
