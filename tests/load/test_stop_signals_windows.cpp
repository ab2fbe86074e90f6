#include "load/stop_signals.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <windows.h>

using testing_support::waitUntil;

namespace {

// A console of this test's own, so that the events it sends reach no other program.
class StopSignalsWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ::FreeConsole();
    if (!::AllocConsole()) GTEST_SKIP() << "no console can be made for this process";
  }
  void TearDown() override { ::FreeConsole(); }
};

struct Case {
  const char* name;
  DWORD event;
  int signal;
};

const Case kCases[] = {
    {"CtrlC", CTRL_C_EVENT, SIGINT},
    {"CtrlBreak", CTRL_BREAK_EVENT, SIGBREAK},
};

class ConsoleEvents : public StopSignalsWindows, public ::testing::WithParamInterface<Case> {};

TEST_P(ConsoleEvents, TakeTheSignalPath) {
  std::vector<int> delivered;
  StopSignals stops([&delivered](int signal) { delivered.push_back(signal); });
  if (!::GenerateConsoleCtrlEvent(GetParam().event, 0))
    GTEST_SKIP() << "this console does not send " << GetParam().name
                 << " (Wine 8 sends no Ctrl+Break): try on Windows";
  ASSERT_TRUE(waitUntil([&delivered] { return !delivered.empty(); }, 5000));
  EXPECT_EQ(delivered, std::vector<int>{GetParam().signal});
  EXPECT_EQ(stops.received(), GetParam().signal);
  // The first decides; another changes nothing.
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  QTest::qWait(200);
  EXPECT_EQ(delivered, std::vector<int>{GetParam().signal});
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleEvents, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopSignalsWindows, IgnoredOnceGoneInsteadOfEndingTheProcess) {
  int delivered = 0;
  {
    StopSignals stops([&delivered](int) { ++delivered; });
  }
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  QTest::qWait(300);
  EXPECT_EQ(delivered, 0);  // and this process is still here to say so
}

// The top-level windows of this thread, as the system sends them the session's end.
std::vector<HWND> threadWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM found) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

constexpr char kNoWindows[] =
    "no window can be made here (Wine without a display): try on Windows or under xvfb-run";

TEST(StopSignalsSessionEnd, LogOffAskedTakesTheSignalPath) {
  std::vector<int> delivered;
  StopSignals stops([&delivered](int signal) { delivered.push_back(signal); });
  const std::vector<HWND> windows = threadWindows();
  if (windows.empty()) GTEST_SKIP() << kNoWindows;
  for (HWND window : windows)
    EXPECT_TRUE(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
  ASSERT_TRUE(waitUntil([&delivered] { return !delivered.empty(); }, 5000));
  EXPECT_EQ(delivered, std::vector<int>{SIGTERM});
}

// The session ends once its end is answered: the stop runs to the program's exit before that.
// (The exit it asks for would also end any event loop started later; these tests wait by
// processing events, without one.)
TEST(StopSignalsSessionEnd, SessionEndWaitsForTheStopToEnd) {
  std::vector<int> delivered;
  bool exited = false;
  StopSignals stops([&](int signal) {
    delivered.push_back(signal);
    QTimer::singleShot(50, [&exited] {
      exited = true;
      QCoreApplication::exit(0);
    });
  });
  const std::vector<HWND> windows = threadWindows();
  if (windows.empty()) GTEST_SKIP() << kNoWindows;
  for (HWND window : windows) ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(delivered, std::vector<int>{SIGTERM});
  EXPECT_TRUE(exited);
}

}  // namespace
