#include "loadfile/secrets.h"
#include "loadfile/windows_file.h"

#include <atomic>
#include <csignal>

#include <aclapi.h>
#include <tlhelp32.h>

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

// An access list that lets this user's other processes only see an object, wait for it and end
// it: no reading of memory or registers, no changing of the list. The entry for OWNER RIGHTS takes
// away what the owner would otherwise always keep: reading and rewriting the list itself.
class SeeingOnly {
 public:
  explicit SeeingOnly(ACCESS_MASK seeing) {
    std::vector<BYTE> user = winfile::currentUserSid();
    BYTE ownerRights[SECURITY_MAX_SID_SIZE];
    DWORD ownerRightsSize = sizeof ownerRights;
    if (user.empty() ||
        !::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights, &ownerRightsSize))
      return;
    mAcl.resize(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + user.size() + ownerRightsSize);
    const PACL acl = reinterpret_cast<PACL>(mAcl.data());
    mValid = ::InitializeAcl(acl, static_cast<DWORD>(mAcl.size()), ACL_REVISION) &&
             ::AddAccessAllowedAce(acl, ACL_REVISION, seeing, user.data()) &&
             ::AddAccessAllowedAce(acl, ACL_REVISION, seeing, ownerRights) &&
             ::InitializeSecurityDescriptor(&mDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
             ::SetSecurityDescriptorDacl(&mDescriptor, TRUE, acl, FALSE) &&
             ::SetSecurityDescriptorControl(&mDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  // Only calls that are safe while a thread starts (the loader's lock held): no allocation.
  void applyTo(HANDLE object) {
    if (mValid) ::SetKernelObjectSecurity(object, DACL_SECURITY_INFORMATION, &mDescriptor);
  }

 private:
  std::vector<BYTE> mAcl;
  SECURITY_DESCRIPTOR mDescriptor{};
  bool mValid = false;
};

constexpr ACCESS_MASK kThreadSeeing =
    THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | THREAD_TERMINATE;
constexpr ACCESS_MASK kProcessSeeing =
    PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;

// Made once, before the threads that use it, and kept to the end: a thread may start at any time.
SeeingOnly* gThreadList = nullptr;
std::atomic<bool> gThreadsProtected{false};

// Every thread that exists already: a library may have started some before main().
void protectExistingThreads() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Thread32First(snapshot, &entry); more;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != self) continue;
    if (const HANDLE thread = ::OpenThread(WRITE_DAC, FALSE, entry.th32ThreadID)) {
      gThreadList->applyTo(thread);
      ::CloseHandle(thread);
    }
  }
  ::CloseHandle(snapshot);
}

// Called by the system in every thread this process starts, before the thread's own code: a
// thread's access list is its own (the default one, which lets this user do anything), and a
// thread's registers could show, or change, what it is working on.
void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && gThreadsProtected.load())
    gThreadList->applyTo(::GetCurrentThread());
}

}  // namespace

// The executable's thread start-up callbacks; "used" keeps the linker from dropping it, and extern
// a const at namespace scope.
extern "C" const PIMAGE_TLS_CALLBACK marvoltThreadCallback;
__attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK marvoltThreadCallback =
    onThreadEvent;

void protectProcessSecrets() {
  // No error boxes that hold a crashed process open, and no reporting of a crash.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetUnhandledExceptionFilter(endWithoutDump);
  // abort() (std::terminate's end) goes the same way.
  std::signal(SIGABRT, endOnAbort);
  SeeingOnly(kProcessSeeing).applyTo(::GetCurrentProcess());
  if (!gThreadList) gThreadList = new SeeingOnly(kThreadSeeing);
  gThreadsProtected = true;
  protectExistingThreads();
}

void protectThisThread() {
  if (gThreadsProtected.load())
    gThreadList->applyTo(::GetCurrentThread());
  else
    SeeingOnly(kThreadSeeing).applyTo(::GetCurrentThread());
}

void onCrash(void (*putRight)()) { gPutRight = putRight; }
