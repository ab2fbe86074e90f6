#include "loadfile/secrets.h"
#include "loadfile/windows_file.h"

#include <csignal>

#include <aclapi.h>

namespace {

// A crash ends the process at once, before Windows Error Reporting can be reached: it would
// otherwise write the process's memory into a dump (LocalDumps) or send it away.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" void endOnAbort(int) { ::TerminateProcess(::GetCurrentProcess(), 3); }

// The process's own access list lets other processes of this user only see it, wait for it and
// end it: no reading its memory (the form of a process that cannot be attached to).
void closeToOtherProcesses() {
  std::vector<BYTE> user = winfile::currentUserSid();
  if (user.empty()) return;
  const PSID sid = user.data();
  std::vector<BYTE> aclBuffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
  const PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
  if (::InitializeAcl(acl, static_cast<DWORD>(aclBuffer.size()), ACL_REVISION) &&
      ::AddAccessAllowedAce(acl, ACL_REVISION,
                            PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                            sid))
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, acl, nullptr);
}

}  // namespace

void protectProcessSecrets() {
  // No error boxes that hold a crashed process open, and no reporting of a crash.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(endWithoutDump);
  // abort() (std::terminate's end) goes the same way.
  std::signal(SIGABRT, endOnAbort);
  closeToOtherProcesses();
}
