#include "load/off_window.h"

#include "loadfile/secrets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace {

// How often the waiting thread looks whether the work has ended: short against any wait a person
// notices, long enough to cost nothing.
constexpr int kLookMs = 5;

}  // namespace

void runOffThisThread(const std::function<void()>& work) {
  if (!QCoreApplication::instance()) {
    work();
    return;
  }
  std::atomic<bool> ended{false};
  std::exception_ptr thrown;
  std::thread worker([&] {
    // It handles the secrets: the typed texts and the plaintext.
    protectThisThread();
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    ended = true;
  });
  // The end is looked for from this thread itself: the worker touches nothing of Qt's, so no
  // event has to cross from it (a thread Qt does not know would be adopted by Qt on the way).
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (ended) loop.quit();
  });
  look.start(kLookMs);
  if (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}
