/*
 * Names a SID's account for messages: the account name when the system resolves it, else the SID's
 * string form, else an empty QString when that conversion also fails.
 */
#include "loadfile/account_name_windows.h"

#include <sddl.h>

QString accountName(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use;
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return QString::fromWCharArray(name, static_cast<qsizetype>(nameSize));
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return QString();
  const QString result = QString::fromWCharArray(text);
  ::LocalFree(text);
  return result;
}
