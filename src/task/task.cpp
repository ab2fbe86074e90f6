#include "task/task.h"

#include "task/invariant.h"

#include <QMetaObject>
#include <QThread>

#include <cstdio>

Task::Task(QObject* parent) : QObject(parent) {}

Task::~Task() {
  if (mThread.joinable()) {
    requestStop();
    mThread.join();
  }
}

bool Task::Start() {
  if (mRunning.load()) return false;
  // The previous worker has already queued its last event; joining it cannot block for long.
  if (mThread.joinable()) mThread.join();
  mStopRequested = false;
  mRunning = true;
  mThread = std::thread([this] { runEntry(); });
  return true;
}

void Task::Stop() {
  if (std::this_thread::get_id() == mWorkerId && mRunning.load()) {
    mStopRequested = true;
    throw TaskStopped{};
  }
  requestStop();
}

// The flag first: work that the interrupt ends looks at it to tell a stop from a failure.
void Task::requestStop() {
  mStopRequested = true;
  std::lock_guard lock(mInterruptLock);
  if (mInterrupt) mInterrupt();
}

void Task::SetInterrupt(std::function<void()> interrupt) {
  std::lock_guard lock(mInterruptLock);
  mInterrupt = std::move(interrupt);
}

// The worker is preempted like any thread, so there is nothing to give up here; a yield per line
// cost a system call per line of the main file.
void Task::YieldPoint() {
  if (mStopRequested.load(std::memory_order_relaxed) && std::this_thread::get_id() == mWorkerId)
    throw TaskStopped{};
}

void Task::runEntry() {
  mWorkerId = std::this_thread::get_id();
  InternalPushEvent(std::make_shared<TaskEvent>(TaskEvent::Types::Begin));
  auto end = TaskEvent::Types::Finished;
  try {
    // A run whose work returned is finished, even when a stop came after its last step.
    if (Run) Run();
  } catch (const TaskStopped&) {
    end = TaskEvent::Types::Killed;
  } catch (const std::exception& e) {
    // Work code reports its own failures; anything reaching here is a fault, and the owner must
    // still learn that the run is over so it can clean up.
    std::fprintf(stderr, "marvolt: unexpected error in background task: %s\n", e.what());
    end = TaskEvent::Types::Killed;
  } catch (...) {
    std::fprintf(stderr, "marvolt: unexpected error in background task\n");
    end = TaskEvent::Types::Killed;
  }
  mRunning = false;
  mWorkerId = std::thread::id{};
  InternalPushEvent(std::make_shared<TaskEvent>(end));
}

void Task::UpdateUI(std::shared_ptr<QVariantMap> arguments) {
  auto event = std::make_shared<TaskEvent>(TaskEvent::Types::UpdateUI);
  event->Arguments = std::move(arguments);
  InternalPushEvent(std::move(event));
}

void Task::UpdateUI(std::initializer_list<std::pair<QString, QVariant>> pairs) {
  auto arguments = std::make_shared<QVariantMap>();
  for (const auto& [key, value] : pairs) arguments->insert(key, value);
  UpdateUI(std::move(arguments));
}

void Task::InternalPushEvent(std::shared_ptr<TaskEvent> event) {
  std::lock_guard lock(mLock);
  mEvents.push_back(std::move(event));
  if (!mWakeArmed) {
    mWakeArmed = true;
    // A zero-delay wake-up of the main thread's event loop; queued calls keep their order.
    QMetaObject::invokeMethod(this, &Task::InternalDispatchEvents, Qt::QueuedConnection);
  }
}

void Task::InternalDispatchEvents() {
  // The handlers touch the window and the load's state: the queued wake-up brings them to the
  // task's own thread, and nowhere else may they run.
  invariant(QThread::currentThread() == thread(),
            "task events are handed out on the task's thread");
  {
    std::lock_guard lock(mLock);
    // Pushes from now on arm a new wake-up; one that finds the queue empty does nothing.
    mWakeArmed = false;
  }
  for (;;) {
    std::shared_ptr<TaskEvent> event;
    {
      std::lock_guard lock(mLock);
      if (mEvents.empty()) return;
      event = std::move(mEvents.front());
      mEvents.pop_front();
    }
    switch (event->Type) {
      case TaskEvent::Types::Begin:
        if (Begin) Begin();
        break;
      case TaskEvent::Types::UpdateUI:
        if (UpdateUIHandler) UpdateUIHandler(event->Arguments ? *event->Arguments : QVariantMap{});
        break;
      case TaskEvent::Types::Finished:
        if (Finished) Finished();
        break;
      case TaskEvent::Types::Killed:
        if (Killed) Killed();
        break;
    }
  }
}
