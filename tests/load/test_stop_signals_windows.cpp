#include "load/stop_signals.h"

#include "support/test_support.h"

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

}  // namespace
