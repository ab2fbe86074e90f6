#include "loadfile/secrets.h"
#include "loadfile/windows_file.h"

#include <csignal>

#include <aclapi.h>

namespace {

void (*gPutRight)() = nullptr;

// A crash ends the process at once, before Windows Error Reporting can be reached: it would
// otherwise write the process's memory into a dump (LocalDumps) or send it away.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* exception) {
  if (gPutRight) gPutRight();
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" void endOnAbort(int) {
  if (gPutRight) gPutRight();
  ::TerminateProcess(::GetCurrentProcess(), 3);
}

// An access list that lets this user's other processes only see the object, wait for it and end
// it: no reading of memory or registers, no changing of the list. The entry for OWNER RIGHTS takes
// away what the owner would otherwise always keep: reading and rewriting the list itself.
void restrictToSeeing(HANDLE object, ACCESS_MASK seeing) {
  std::vector<BYTE> user = winfile::currentUserSid();
  BYTE ownerRights[SECURITY_MAX_SID_SIZE];
  DWORD ownerRightsSize = sizeof ownerRights;
  if (user.empty() ||
      !::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights, &ownerRightsSize))
    return;
  const PSID sid = user.data();
  std::vector<BYTE> aclBuffer(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid) +
                              ::GetLengthSid(ownerRights));
  const PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
  if (::InitializeAcl(acl, static_cast<DWORD>(aclBuffer.size()), ACL_REVISION) &&
      ::AddAccessAllowedAce(acl, ACL_REVISION, seeing, sid) &&
      ::AddAccessAllowedAce(acl, ACL_REVISION, seeing, ownerRights))
    ::SetSecurityInfo(object, SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, acl, nullptr);
}

constexpr ACCESS_MASK kThreadSeeing =
    THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | THREAD_TERMINATE;

}  // namespace

void protectProcessSecrets() {
  // No error boxes that hold a crashed process open, and no reporting of a crash.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(endWithoutDump);
  // abort() (std::terminate's end) goes the same way.
  std::signal(SIGABRT, endOnAbort);
  restrictToSeeing(::GetCurrentProcess(),
                   PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE);
  protectThisThread();
}

// A thread's access list is its own (the default one, which lets this user do anything): the
// thread's registers could show what it is working on.
void protectThisThread() { restrictToSeeing(::GetCurrentThread(), kThreadSeeing); }

void onCrash(void (*putRight)()) { gPutRight = putRight; }
