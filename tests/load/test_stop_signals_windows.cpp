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

TEST_F(StopSignalsWindows, CtrlCTakesTheSignalPath) {
  std::vector<int> delivered;
  StopSignals stops([&delivered](int signal) { delivered.push_back(signal); });
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(waitUntil([&delivered] { return !delivered.empty(); }, 5000));
  EXPECT_EQ(delivered, std::vector<int>{SIGINT});
  EXPECT_EQ(stops.received(), SIGINT);
  // The first decides; another changes nothing.
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  QTest::qWait(200);
  EXPECT_EQ(delivered, std::vector<int>{SIGINT});
}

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
