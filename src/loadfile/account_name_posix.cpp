#include "loadfile/account_name_posix.h"

#include <pwd.h>
#include <unistd.h>

QString accountName(uid_t uid) {
  // The reentrant form: the window's worker thread may be reading other system databases.
  passwd entry{};
  passwd* account = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &account) == 0 && account)
    return QString::fromLocal8Bit(account->pw_name);
  return QString::number(uid);
}
