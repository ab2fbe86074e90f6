#pragma once

// Junctions for the tests of the Windows forms: a folder that points at another, the way another
// account could swap one in. Only tests built for Windows include this.

#include <QDir>
#include <QString>

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <winioctl.h>

namespace testing_support {

// Makes `link` a junction to the folder `target`; false where the file system cannot (Wine 8 has
// no reparse points).
inline bool makeJunction(const QString& link, const QString& target) {
  const std::wstring linkPath = QDir::toNativeSeparators(link).toStdWString();
  const std::wstring printed = QDir::toNativeSeparators(target).toStdWString();
  const std::wstring substitute = L"\\??\\" + printed;
  if (!::CreateDirectoryW(linkPath.c_str(), nullptr)) return false;
  const HANDLE folder =
      ::CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // The mount point form of REPARSE_DATA_BUFFER, which only the driver headers declare.
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  const size_t printedBytes = printed.size() * sizeof(wchar_t);
  const size_t pathBytes = substituteBytes + sizeof(wchar_t) + printedBytes + sizeof(wchar_t);
  std::vector<BYTE> buffer(8 + 8 + pathBytes);
  const auto put16 = [&buffer](size_t at, size_t value) {
    const WORD word = static_cast<WORD>(value);
    std::memcpy(buffer.data() + at, &word, sizeof word);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, sizeof tag);
  put16(4, 8 + pathBytes);  // the data after the 8-byte header
  put16(8, 0);              // substitute name: offset, length
  put16(10, substituteBytes);
  put16(12, substituteBytes + sizeof(wchar_t));  // print name: offset, length
  put16(14, printedBytes);
  std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes + sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), printed.c_str(),
              printedBytes + sizeof(wchar_t));
  DWORD returned = 0;
  const bool made =
      ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(folder);
  if (!made) ::RemoveDirectoryW(linkPath.c_str());
  return made;
}

inline const char kNoJunctions[] =
    "this file system makes no junctions (Wine 8 has no reparse points): try on Windows";

}  // namespace testing_support
