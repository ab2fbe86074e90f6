#include "load/off_window.h"

#include "loadfile/secrets.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <thread>

void runOffThisThread(const std::function<void()>& work) {
  if (!QCoreApplication::instance()) {
    work();
    return;
  }
  QEventLoop loop;
  std::exception_ptr thrown;
  std::thread worker([&] {
    // It handles the secrets: the typed texts and the plaintext.
    protectThisThread();
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    // Queued: taken by the loop once it runs, also when the work ended before it began.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}
