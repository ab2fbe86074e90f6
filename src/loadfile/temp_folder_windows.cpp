#include "loadfile/delete_docs.h"
#include "loadfile/temp_folder.h"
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

// Removes what stands under DwnTemp's name as itself, a junction or a link included.
bool removeInPlace(int parent) {
  DWORD error = 0;
  const UniqueFd fd(
      winfile::openForRemoval(parent, QString::fromLatin1(kTempFolderName), 0, error));
  return fd.valid() && winfile::removeByHandle(winfile::handleOf(fd.get())) == 0;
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

UniqueFd openOwnTempFolder(const QString& mvFolder) {
  if (mvFolder.isEmpty()) return {};
  DWORD error = 0;
  const UniqueFd parent(winfile::openAt(-1, mvFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                        winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
  if (!parent.valid()) return {};
  UniqueFd folder(winfile::openAt(
      parent.get(), QString::fromLatin1(kTempFolderName),
      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL, winfile::kShareAll,
      FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error));
  if (folder.valid() && !isOwnPrivateFolder(folder.get())) folder.reset();
  return folder;
}

TempFolder openTempFolder(const QString& mvFolder) {
  TempFolder result;
  if (mvFolder.isEmpty()) return result;
  DWORD error = 0;
  const UniqueFd parent(winfile::openAt(-1, mvFolder, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                        winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
  if (!parent.valid()) return result;
  winfile::OwnerOnly security;
  if (!security.valid()) return result;

  for (int attempt = 0; attempt < 2; ++attempt) {
    // Made owner-only, or opened as it is; a junction or link in its place is opened as itself.
    UniqueFd folder(
        winfile::openAt(parent.get(), QString::fromLatin1(kTempFolderName),
                        FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                        winfile::kShareAll, FILE_OPEN_IF,
                        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error, security.get()));
    if (folder.valid() && isOwnPrivateFolder(folder.get())) {
      result.outcome = TempFolder::Outcome::Ready;
      result.fd = std::move(folder);
      return result;
    }
    if (!folder.valid() && error != ERROR_DIRECTORY && error != ERROR_ACCESS_DENIED &&
        error != ERROR_CANT_ACCESS_FILE)
      return result;
    // Not ours, not private, or not a folder at all: it goes, and is made anew.
    winfile::Identity identity;
    const bool realFolder = folder.valid() &&
                            winfile::identityOf(winfile::handleOf(folder.get()), identity) &&
                            identity.isFolder() && !identity.isReparsePoint();
    folder.reset();
    const bool removed = realFolder ? m_delete_docs(tempFolderPath(mvFolder), false) == 0
                                    : removeInPlace(parent.get());
    if (!removed) break;
  }
  result.outcome = TempFolder::Outcome::Foreign;
  return result;
}
