#pragma once

#include <QVariantMap>

#include <cstdint>
#include <memory>

// One record in a task's queue: which event to raise on the main thread, and for updates the
// very dictionary that was handed to UpdateUI.
class TaskEvent {
 public:
  enum class Types : std::int64_t { Begin = 0, Finished = 1, UpdateUI = 2, Killed = 3 };

  explicit TaskEvent(Types type) : Type(type) {}

  Types Type;
  std::shared_ptr<QVariantMap> Arguments;  // absent except on update events
};
