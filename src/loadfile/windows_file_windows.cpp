#include "loadfile/windows_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <winternl.h>

namespace winfile {

namespace {

// The one status the callers tell apart that has no Windows error of its own.
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056L);
// The most bytes a UNICODE_STRING can count.
constexpr size_t kLongestNtPathBytes = 0xFFFE;

// FileDispositionInfoEx and its flags (Windows 10 1809), named here: the headers offer them only
// to builds for that version.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

}  // namespace

HANDLE handleOf(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int adopt(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

int openAt(int folderFd, const QString& name, ACCESS_MASK access, ULONG share, ULONG disposition,
           ULONG options, DWORD& error, PSECURITY_DESCRIPTOR security, ULONG attributes) {
  error = ERROR_SUCCESS;
  // NT paths for a whole path; a name inside an open folder goes as it is.
  std::wstring text = name.toStdWString();
  if (folderFd < 0) {
    const QString path = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    text = (path.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\??\\UNC\\") + path.mid(2)
                                                   : QStringLiteral("\\??\\") + path)
               .toStdWString();
  }
  // An NT path's length is a 16-bit count of bytes: a longer one would wrap and name another,
  // shorter path.
  if (text.size() * sizeof(wchar_t) > kLongestNtPathBytes) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return -1;
  }
  UNICODE_STRING unicode;
  unicode.Buffer = const_cast<PWSTR>(text.c_str());
  unicode.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &unicode, OBJ_CASE_INSENSITIVE,
                             folderFd < 0 ? nullptr : handleOf(folderFd), security);
  IO_STATUS_BLOCK status{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &status, nullptr, attributes, share,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(result)) {
    error = result == kDeletePending ? ERROR_DELETE_PENDING : ::RtlNtStatusToDosError(result);
    return -1;
  }
  const int fd = adopt(handle);
  if (fd < 0) error = ERROR_TOO_MANY_OPEN_FILES;
  return fd;
}

int openForRemoval(int folderFd, const QString& name, ULONG options, DWORD& error,
                   ACCESS_MASK moreAccess) {
  return openAt(folderFd, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | moreAccess,
                kShareAll, FILE_OPEN, options | FILE_OPEN_REPARSE_POINT, error);
}

bool identityOf(HANDLE handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.attributes = info.dwFileAttributes;
  identity.links = info.nNumberOfLinks;
  return true;
}

int removeByHandle(HANDLE handle) {
  // Where the system has it (Windows 10 1809 on, NTFS): the name goes at once, also while an
  // indexer or an antivirus still holds the file, and a read-only file goes without its attribute
  // being changed, which through a hard link would change the file under another name too.
  struct {
    DWORD Flags;
  } dispositionEx{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
  if (::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &dispositionEx,
                                   sizeof dispositionEx))
    return 0;
  // Elsewhere the classic removal, when the last handle closes.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
    return 0;
  const DWORD error = ::GetLastError();
  // A read-only file goes on Unix whatever its mode; here its attribute goes first.
  FILE_BASIC_INFO basic{};
  if (error != ERROR_ACCESS_DENIED ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
    return errnoOf(error);
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) &&
      ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
    return 0;
  return errnoOf(::GetLastError());
}

std::vector<BYTE> currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::vector<BYTE> sid;
  if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* first = static_cast<const BYTE*>(user);
    sid.assign(first, first + ::GetLengthSid(user));
  }
  ::CloseHandle(token);
  return sid;
}

std::vector<BYTE> ownerSid(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  std::vector<BYTE> sid;
  if (owner) {
    const BYTE* first = static_cast<const BYTE*>(owner);
    sid.assign(first, first + ::GetLengthSid(owner));
  }
  ::LocalFree(descriptor);
  return sid;
}

OwnerOnly::OwnerOnly(bool othersRead) : mSid(currentUserSid()) {
  if (mSid.empty()) return;
  const PSID sid = mSid.data();
  DWORD worldSize = SECURITY_MAX_SID_SIZE;
  if (othersRead) {
    mWorld.resize(worldSize);
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, mWorld.data(), &worldSize)) return;
  }
  const PSID world = othersRead ? static_cast<PSID>(mWorld.data()) : nullptr;
  mAcl.resize(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid) +
              (world ? ::GetLengthSid(world) : 0));
  const PACL acl = reinterpret_cast<PACL>(mAcl.data());
  mValid = ::InitializeAcl(acl, static_cast<DWORD>(mAcl.size()), ACL_REVISION) &&
           ::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   FILE_ALL_ACCESS, sid) &&
           (!world || ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, world)) &&
           ::InitializeSecurityDescriptor(&mDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorOwner(&mDescriptor, sid, FALSE) &&
           ::SetSecurityDescriptorDacl(&mDescriptor, TRUE, acl, FALSE) &&
           // Protected: nothing the Marvolt folder grants to others is inherited.
           ::SetSecurityDescriptorControl(&mDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

}  // namespace winfile
