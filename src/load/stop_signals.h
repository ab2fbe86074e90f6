#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (Ctrl+C, a kill, a closed terminal or a logout) reach the main
// thread's event loop as a call of `onSignal` with the signal's number, so that a run can end the
// way a confirmed close ends it: the module under way rolled back, DwnTemp removed. The handler
// itself only writes the number into a pipe. SIGPIPE is ignored: output into a closed pipe is not
// a reason to leave plaintext behind. One instance per process, living until the program's
// last steps: once it is gone, these signals are ignored.
//
// On Windows the same stop comes from the console (Ctrl+C as SIGINT, Ctrl+Break as SIGBREAK; the
// console closed, log-off and shut-down as SIGTERM, the process held until it ends by itself) and
// from the session's end (log-off and shut-down as SIGTERM, for the window as well).
class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~StopSignals() override;

  // The first signal delivered, 0 while none has been.
  int received() const { return mReceived; }
  // Delivers signals that arrived while the event loop was not running (a long load start).
  void deliverPending();

 private:
  void takePending();

  std::function<void(int)> mOnSignal;
  QSocketNotifier* mNotifier = nullptr;
  int mReceived = 0;
};
