#include "loadfile/secrets.h"

#include <gtest/gtest.h>

#include <thread>

#include <aclapi.h>
#include <windows.h>

namespace {

constexpr ACCESS_MASK kThreadSeeing =
    THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | THREAD_TERMINATE;
constexpr ACCESS_MASK kProcessSeeing =
    PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;

// The rights each entry of an object's access list grants, read through a pseudo handle (which
// has every right whatever the list says); empty when there is no list.
std::vector<ACCESS_MASK> grants(HANDLE object) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::vector<ACCESS_MASK> masks;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                        nullptr, &descriptor) != ERROR_SUCCESS)
    return masks;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (::GetAce(acl, i, &ace)) masks.push_back(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask);
  }
  ::LocalFree(descriptor);
  return masks;
}

std::vector<ACCESS_MASK> grantsOfAThread() {
  std::vector<ACCESS_MASK> masks;
  std::thread([&] { masks = grants(::GetCurrentThread()); }).join();
  return masks;
}

// This user's other processes may see, wait for and end this one and each of its threads, and do
// nothing else: no reading of memory or registers, no changing of the lists. Threads that were
// running before, and every one started after, the same; this test program is its own process, so
// protecting it changes no other test.
TEST(ProcessSecretsWindows, TheProcessAndEveryThreadLetOthersOnlySeeThem) {
  // The test's own premise: a thread's default list (none at all under Wine) is not the one.
  ASSERT_NE(grantsOfAThread(), std::vector<ACCESS_MASK>(2, kThreadSeeing));

  std::vector<ACCESS_MASK> before;
  HANDLE started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE protectedNow = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread earlier([&] {
    ::SetEvent(started);
    ::WaitForSingleObject(protectedNow, 5000);
    before = grants(::GetCurrentThread());
  });
  ASSERT_EQ(::WaitForSingleObject(started, 5000), WAIT_OBJECT_0);

  protectProcessSecrets();
  ::SetEvent(protectedNow);
  earlier.join();
  ::CloseHandle(started);
  ::CloseHandle(protectedNow);

  const std::vector<ACCESS_MASK> seeingThread(2, kThreadSeeing);
  EXPECT_EQ(grants(::GetCurrentProcess()), std::vector<ACCESS_MASK>(2, kProcessSeeing));
  EXPECT_EQ(grants(::GetCurrentThread()), seeingThread);
  EXPECT_EQ(before, seeingThread);
  EXPECT_EQ(grantsOfAThread(), seeingThread);
}

}  // namespace
