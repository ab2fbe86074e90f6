// Signals on POSIX: what the handler leaves in the pipe reaches the owner as one stop.
#include "load/stop_signals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

// Signals that arrive while the event loop is not running (a long load start) wait in the pipe
// together: the first decides, and the owner hears of it once.
TEST(StopSignalsPosix, OfSignalsPendingTogetherOnlyTheFirstIsDelivered) {
  const std::vector<int> cases[] = {{SIGINT, SIGTERM}, {SIGHUP, SIGINT, SIGTERM}};
  for (const std::vector<int>& raised : cases) {
    SCOPED_TRACE(raised.front());
    std::vector<int> delivered;
    StopSignals stops([&delivered](int signal) { delivered.push_back(signal); });
    for (const int signal : raised) ASSERT_EQ(std::raise(signal), 0);
    stops.deliverPending();
    QCoreApplication::processEvents();  // the pipe's notifier finds nothing more
    EXPECT_EQ(delivered, std::vector<int>{raised.front()});
    EXPECT_EQ(stops.received(), raised.front());
  }
}
