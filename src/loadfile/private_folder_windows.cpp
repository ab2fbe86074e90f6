#include "loadfile/private_folder.h"

#include "loadfile/temp_folder.h"
#include "loadfile/windows_file.h"

#include <winternl.h>

UniqueFd openPrivateFolder(const QString& parent, const QString& name, bool create) {
  winfile::OwnerOnly security;
  if (!security.valid()) return {};
  DWORD error = 0;
  const UniqueFd above(winfile::openAt(-1, parent, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                       winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
  if (!above.valid()) return {};
  // Made with the owner-only list, which what is made inside inherits; a junction or link in its
  // place is opened as itself and then refused. Its removal is not shared: while it is held, no
  // one moves it (or a folder above it) away and puts another in its place.
  UniqueFd folder(winfile::openAt(
      above.get(), name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL,
      FILE_SHARE_READ | FILE_SHARE_WRITE, create ? FILE_OPEN_IF : FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error, security.get()));
  if (!folder.valid() || !isOwnPrivateFolder(folder.get())) return {};
  return folder;
}

UniqueFd makePrivateFile(int folder, const QString& name) {
  winfile::OwnerOnly security;
  if (!security.valid()) return {};
  DWORD error = 0;
  return UniqueFd(winfile::openAt(folder, name, GENERIC_WRITE | SYNCHRONIZE, winfile::kShareAll,
                                  FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                                  error, security.get()));
}

// FlushFileBuffers needs the write access the file was made with.
bool syncFile(int file) { return ::FlushFileBuffers(winfile::handleOf(file)) != 0; }

qint64 freeSpaceOf(int folder) {
  IO_STATUS_BLOCK io{};
  FILE_FS_FULL_SIZE_INFORMATION size{};
  if (!NT_SUCCESS(NtQueryVolumeInformationFile(winfile::handleOf(folder), &io, &size, sizeof size,
                                               FileFsFullSizeInformation)))
    return -1;
  return size.CallerAvailableAllocationUnits.QuadPart *
         static_cast<qint64>(size.SectorsPerAllocationUnit) *
         static_cast<qint64>(size.BytesPerSector);
}

qint64 freeSpaceAt(const QString& path) {
  DWORD error = 0;
  const UniqueFd folder(winfile::openAt(-1, path, FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                        winfile::kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error));
  return folder.valid() ? freeSpaceOf(folder.get()) : -1;
}

QString heldFolderPath(int, const QString& path) { return path; }

// NTFS keeps a rename in its own journal; there is no folder to flush.
void syncFolder(int) {}
