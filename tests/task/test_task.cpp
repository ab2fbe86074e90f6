#include "task/task.h"

#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// Records every event the owner sees, in delivery order.
struct Recorder {
  QStringList seen;
  std::vector<QVariantMap> updates;

  void attach(Task& task) {
    task.Begin = [this] { seen << "Begin"; };
    task.Finished = [this] { seen << "Finished"; };
    task.Killed = [this] { seen << "Killed"; };
    task.UpdateUIHandler = [this](const QVariantMap& args) {
      seen << "UpdateUI";
      updates.push_back(args);
    };
  }
  bool ended() const { return seen.contains("Finished") || seen.contains("Killed"); }
};

}  // namespace

TEST(Task, UpdatesArriveInPushOrderThenFinished) {
  Task task;
  Recorder rec;
  rec.attach(task);
  task.Run = [&task] {
    for (int i = 0; i < 100; ++i) task.UpdateUI({{QStringLiteral("i"), i}});
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));

  ASSERT_EQ(rec.seen.size(), 102);
  EXPECT_EQ(rec.seen.first(), "Begin");
  EXPECT_EQ(rec.seen.last(), "Finished");
  ASSERT_EQ(rec.updates.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rec.updates[i].value("i").toInt(), i);
}

TEST(Task, DictionaryFormsOfUpdate) {
  Task task;
  Recorder rec;
  rec.attach(task);
  task.Run = [&task] {
    task.UpdateUI();
    task.UpdateUI({{QStringLiteral("k"), 1}, {QStringLiteral("k"), 2}});
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  ASSERT_EQ(rec.updates.size(), 2u);
  EXPECT_TRUE(rec.updates[0].isEmpty());
  EXPECT_EQ(rec.updates[1].size(), 1);
  EXPECT_EQ(rec.updates[1].value("k").toInt(), 2);
}

TEST(Task, StopOnTheWorkerEndsRunAtOnceAndKills) {
  Task task;
  Recorder rec;
  rec.attach(task);
  std::atomic<bool> afterStop{false};
  task.Run = [&] {
    task.UpdateUI();
    task.Stop();
    afterStop = true;
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  EXPECT_FALSE(afterStop.load());
  EXPECT_EQ(rec.seen, (QStringList{"Begin", "UpdateUI", "Killed"}));
}

TEST(Task, StopFromMainThreadEndsAtNextYieldPoint) {
  Task task;
  Recorder rec;
  rec.attach(task);
  std::atomic<bool> looping{false};
  task.Run = [&] {
    looping = true;
    for (;;) task.YieldPoint();  // only a stop can end this
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return looping.load(); }));
  task.Stop();  // returns at once on the main thread
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  EXPECT_EQ(rec.seen.last(), "Killed");
  EXPECT_FALSE(rec.seen.contains("Finished"));
}

// The owner goes while its run is under way (the window closed during a load): the run is asked
// to stop and ends at its next yield point; the destructor does not wait for it to run its course.
TEST(Task, DestroyingARunningTaskStopsItsRun) {
  auto task = std::make_unique<Task>();
  Task& running = *task;
  std::atomic<bool> looping{false};
  running.Run = [&] {
    looping = true;
    // Bounded, so that a destructor that waits for the whole run fails here instead of hanging.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      running.YieldPoint();
      std::this_thread::sleep_for(1ms);
    }
  };
  ASSERT_TRUE(running.Start());
  ASSERT_TRUE(waitUntil([&] { return looping.load(); }, 5000));
  std::this_thread::sleep_for(100ms);
  const auto before = std::chrono::steady_clock::now();
  task.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(Task, NoRunHandlerGivesBeginThenFinished) {
  Task task;
  Recorder rec;
  rec.attach(task);
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  EXPECT_EQ(rec.seen, (QStringList{"Begin", "Finished"}));
}

TEST(Task, OwnerWithoutHandlersConsumesEverySilently) {
  Task task;
  std::atomic<bool> done{false};
  task.Run = [&] {
    task.UpdateUI();
    done = true;
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return done.load() && !task.IsRunning(); }));
  QCoreApplication::processEvents();
  // A wake-up that finds the queue empty does nothing.
  task.InternalDispatchEvents();
  SUCCEED();
}

TEST(Task, RunsAgainAfterItsRunEnded) {
  Task task;
  Recorder rec;
  rec.attach(task);
  int runs = 0;
  task.Run = [&] { ++runs; };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.seen.count("Finished") == 1; }));
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.seen.count("Finished") == 2; }));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(rec.seen, (QStringList{"Begin", "Finished", "Begin", "Finished"}));
}

TEST(Task, SecondStartWhileRunningIsRefused) {
  Task task;
  Recorder rec;
  rec.attach(task);
  std::atomic<bool> release{false};
  task.Run = [&] {
    while (!release.load()) task.YieldPoint();
  };
  ASSERT_TRUE(task.Start());
  EXPECT_FALSE(task.Start());
  release = true;
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  EXPECT_EQ(rec.seen.count("Begin"), 1);
}

TEST(Task, UnexpectedErrorStillEndsTheRun) {
  Task task;
  Recorder rec;
  rec.attach(task);
  task.Run = [] { throw std::runtime_error("boom"); };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended(); }));
  EXPECT_EQ(rec.seen, (QStringList{"Begin", "Killed"}));
}

TEST(Task, HandlerMayPostUpdatesWithoutDeadlock) {
  Task task;
  Recorder rec;
  rec.attach(task);
  int extra = 0;
  task.Begin = [&] {
    rec.seen << "Begin";
    if (extra++ == 0) task.UpdateUI({{QStringLiteral("from"), QStringLiteral("main")}});
  };
  ASSERT_TRUE(task.Start());
  ASSERT_TRUE(waitUntil([&] { return rec.ended() && rec.updates.size() == 1; }));
  EXPECT_EQ(rec.updates[0].value("from").toString(), "main");
}

// The handlers may touch the window: events handed out on any other thread than the task's own
// are a bug, told rather than passed over in silence.
TEST(Task, EventsHandedOutOffItsThreadAreReported) {
  Task task;
  int begun = 0;
  task.Begin = [&begun] { ++begun; };
  task.InternalPushEvent(std::make_shared<TaskEvent>(TaskEvent::Types::Begin));
  testing_support::expectBrokenInvariant(
      [&task] { std::thread([&task] { task.InternalDispatchEvents(); }).join(); },
      "task events are handed out on the task's thread");
  QCoreApplication::processEvents();
}
