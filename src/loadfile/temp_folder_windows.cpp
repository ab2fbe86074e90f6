#include "loadfile/temp_folder.h"
#include "loadfile/temp_folder_platform.h"
#include "loadfile/windows_file.h"

#include <aclapi.h>

namespace {

// Whether the access list lets no account in but `user` and the system itself (which reads every
// file anyway, and which Wine, short of a stored list, always names).
bool onlyFor(PACL acl, PSID user) {
  if (!acl) return false;  // no list at all lets everyone in
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return false;
  bool only = true;
  for (DWORD i = 0; only && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) {
      only = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    const PSID sid = const_cast<DWORD*>(&static_cast<const ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    only = header->AceType == ACCESS_ALLOWED_ACE_TYPE &&
           (::EqualSid(sid, user) || ::EqualSid(sid, system));
  }
  ::FreeSid(system);
  return only;
}

}  // namespace

bool isOwnPrivateFolder(int fd) {
  const HANDLE handle = winfile::handleOf(fd);
  winfile::Identity identity;
  if (!winfile::identityOf(handle, identity) || !identity.isFolder() || identity.isReparsePoint())
    return false;
  std::vector<BYTE> user = winfile::currentUserSid();
  if (user.empty()) return false;
  PSID owner = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  // What counts is who the list lets in now; the program makes it protected, so that nothing the
  // Marvolt folder grants is inherited later.
  const bool own = owner && ::EqualSid(owner, user.data()) && onlyFor(acl, user.data());
  ::LocalFree(descriptor);
  return own;
}

namespace temp_folder {

namespace {

constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC;

}  // namespace

UniqueFd openMarvoltFolder(const QString& mvFolder) {
  DWORD error = 0;
  return UniqueFd(winfile::openAt(-1, mvFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                  winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
}

bool makeOrOpen(int parent, UniqueFd& folder) {
  winfile::OwnerOnly security;
  if (!security.valid()) return false;
  // Made owner-only, or opened as it is; a junction or link in its place is opened as itself.
  DWORD error = 0;
  folder = UniqueFd(winfile::openAt(
      parent, QString::fromLatin1(kTempFolderName), kFolderAccess, winfile::kShareAll, FILE_OPEN_IF,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error, security.get()));
  return folder.valid() || error == ERROR_DIRECTORY || error == ERROR_ACCESS_DENIED ||
         error == ERROR_CANT_ACCESS_FILE;
}

UniqueFd openExisting(int parent) {
  DWORD error = 0;
  return UniqueFd(winfile::openAt(parent, QString::fromLatin1(kTempFolderName), kFolderAccess,
                                  winfile::kShareAll, FILE_OPEN,
                                  FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error));
}

bool madePrivate(int fd) {
  const HANDLE handle = winfile::handleOf(fd);
  winfile::Identity identity;
  if (!winfile::identityOf(handle, identity) || !identity.isFolder() || identity.isReparsePoint())
    return false;
  std::vector<BYTE> user = winfile::currentUserSid();
  std::vector<BYTE> owner = winfile::ownerSid(handle);
  if (user.empty() || owner.empty() || !::EqualSid(owner.data(), user.data())) return false;
  winfile::OwnerOnly security;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (!security.valid() ||
      !::GetSecurityDescriptorDacl(security.get(), &present, &acl, &defaulted) || !present)
    return false;
  // Protected, so that nothing the Marvolt folder grants is inherited any more; what is inside
  // takes the new list too.
  return ::SetSecurityInfo(handle, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, acl, nullptr) == ERROR_SUCCESS &&
         isOwnPrivateFolder(fd);
}

}  // namespace temp_folder
