#pragma once

#include "task/task_event.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Thrown inside the worker to end a run that was asked to stop; the run entry turns it into
// Killed. Never caught by work code (catch SQLite::Exception or std::exception instead: this type
// derives from neither).
struct TaskStopped {};

// A background thread that hands events to the main thread in the order they were queued.
// Lives on the main thread; Run is called on a worker thread of its own.
class Task : public QObject {
  Q_OBJECT

 public:
  // The owner's handlers. Any of them may be empty: that event is then skipped.
  std::function<void()> Run;    // on the worker thread
  std::function<void()> Begin;  // the rest on the main thread
  std::function<void()> Finished;
  std::function<void()> Killed;
  std::function<void(const QVariantMap&)> UpdateUIHandler;

  explicit Task(QObject* parent = nullptr);
  ~Task() override;  // asks a running worker to stop and waits for it

  // Starts a run. False when a run is still under way (the owner guards against that).
  bool Start();
  // On the worker: ends Run at once (throws TaskStopped). Elsewhere: asks the worker to stop at its
  // next yield point and returns.
  void Stop();
  // A yield point for reading loops: honours a stop asked from outside. Cheap enough for every
  // line.
  void YieldPoint();
  bool StopRequested() const { return mStopRequested.load(); }
  // For work that meets no yield point for a while (a long database statement): while set,
  // `interrupt` is called on the thread that asks for a stop, right after it asked, so that the
  // work ends at once. An empty function clears it; once that returns, the old one is never called.
  void SetInterrupt(std::function<void()> interrupt);
  bool IsRunning() const { return mRunning.load(); }

  // Queue an update event; returns at once from any thread.
  virtual void UpdateUI(std::shared_ptr<QVariantMap> arguments);
  // Builds a fresh dictionary from the pairs (a later pair overwrites an earlier one with the same
  // key) and queues it.
  virtual void UpdateUI(std::initializer_list<std::pair<QString, QVariant>> pairs = {});

  void InternalPushEvent(std::shared_ptr<TaskEvent> event);
  void InternalDispatchEvents();

 private:
  void runEntry();
  void requestStop();

  std::deque<std::shared_ptr<TaskEvent>> mEvents;
  std::mutex mLock;
  bool mWakeArmed = false;  // guarded by mLock: a dispatch is already on its way

  std::thread mThread;
  std::atomic<std::thread::id> mWorkerId{};
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mStopRequested{false};
  std::mutex mInterruptLock;  // guards mInterrupt, held while it runs
  std::function<void()> mInterrupt;
};
