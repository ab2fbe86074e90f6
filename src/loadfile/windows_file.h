#pragma once

// What the Windows forms of this folder share: descriptors that carry Windows handles, files
// opened relative to an open folder (the form of openat), and Windows errors as error numbers.
// Only _windows.cpp files include it.

#include <QByteArray>
#include <QString>

#include <vector>

#include <windows.h>

namespace winfile {

// The handle behind a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE handleOf(int fd);
// A descriptor that owns `handle` (binary, so reads are never translated); -1, the handle closed,
// when none can be made.
int adopt(HANDLE handle);

// Every other open may read, write and remove the file meanwhile, as on Unix.
inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error number (errno value) that stands for a Windows error.
int errnoOf(DWORD error);

// Opens `name` in the folder open as `folderFd` (-1: `name` is a whole path) with the native
// call, so that no path is looked up again. `options` are NtCreateFile's (FILE_OPEN_REPARSE_POINT
// and the like); `security` and `attributes` apply to a file it creates. A descriptor, or -1 with
// `error` set to the Windows error (ERROR_DELETE_PENDING for a file whose removal waits for its
// last handle).
int openAt(int folderFd, const QString& name, ACCESS_MASK access, ULONG share, ULONG disposition,
           ULONG options, DWORD& error, PSECURITY_DESCRIPTOR security = nullptr,
           ULONG attributes = FILE_ATTRIBUTE_NORMAL);

// Opens `name` in the folder open as `folderFd` as itself (a link or a junction is not followed)
// with what removeByHandle needs, shared with every other open; `options` add NtCreateFile's
// FILE_DIRECTORY_FILE and the like. As openAt.
int openForRemoval(int folderFd, const QString& name, ULONG options, DWORD& error,
                   ACCESS_MASK moreAccess = 0);

// The file an open handle is: its volume and its number there, and its attributes.
struct Identity {
  quint64 volume = 0;
  quint64 file = 0;
  DWORD attributes = 0;
  DWORD links = 0;  // how many names it has
  bool isReparsePoint() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
  bool isFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};
// False with the Windows error in GetLastError() when it cannot be told.
bool identityOf(HANDLE handle, Identity& identity);

// Marks the file open as `handle` (with DELETE and FILE_WRITE_ATTRIBUTES access) for removal, as
// itself: a link or a junction goes, never what it points at; a read-only one too, as on Unix.
// 0, or the error number.
int removeByHandle(HANDLE handle);

// The security identifier of the account this process runs as (empty when it cannot be read).
std::vector<BYTE> currentUserSid();
// The security identifier of the account that owns the object open as `handle` (with
// READ_CONTROL); empty when it cannot be read.
std::vector<BYTE> ownerSid(HANDLE handle);

// A security descriptor owned by the current user whose protected access list lets that user alone
// in, inherited by everything made inside. With `othersRead`, every account may read too (a file
// that holds no secret but must be opened by all, such as the load lock).
class OwnerOnly {
 public:
  explicit OwnerOnly(bool othersRead = false);
  bool valid() const { return mValid; }
  PSECURITY_DESCRIPTOR get() { return &mDescriptor; }

 private:
  std::vector<BYTE> mSid;
  std::vector<BYTE> mWorld;
  std::vector<BYTE> mAcl;
  SECURITY_DESCRIPTOR mDescriptor{};
  bool mValid = false;
};

}  // namespace winfile
