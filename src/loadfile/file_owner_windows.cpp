#include "loadfile/account_name_windows.h"
#include "loadfile/file_owner.h"
#include "loadfile/unique_fd.h"
#include "loadfile/windows_file.h"

#include <vector>

namespace {

// The administrators' group and the system own what an installer run with elevated rights made.
bool trustedAccount(PSID sid) {
  for (const WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    if (::CreateWellKnownSid(type, nullptr, known, &size) && ::EqualSid(sid, known)) return true;
  }
  return false;
}

}  // namespace

QString foreignOwner(const QString& path) {
  DWORD error = 0;
  // As itself: a link's own owner, not its target's.
  const UniqueFd fd(winfile::openAt(-1, path, READ_CONTROL, winfile::kShareAll, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT, error));
  if (!fd.valid()) return {};
  std::vector<BYTE> owner = winfile::ownerSid(winfile::handleOf(fd.get()));
  const std::vector<BYTE> user = winfile::currentUserSid();
  if (owner.empty() || user.empty() || ::EqualSid(owner.data(), const_cast<BYTE*>(user.data())) ||
      trustedAccount(owner.data()))
    return {};
  return accountName(owner.data());
}

bool writableByEveryone(const QString&) { return false; }
