#include "load/stop_signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>

#include <windows.h>

namespace {

// The one instance, used on the main thread only; the console handler runs on a thread of its own
// and only stores the signal and posts a call.
StopSignals* gInstance = nullptr;
std::atomic<int> gPending{0};
std::atomic<bool> gIgnored{false};
HWND gSessionWindow = nullptr;
constexpr wchar_t kSessionWindowClass[] = L"MarvoltSessionEnd";
// Windows ends a program that takes longer over its session's end than this anyway.
constexpr int kSessionEndMs = 4000;

void post(int signal) {
  int none = 0;
  gPending.compare_exchange_strong(none, signal);
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [] {
          if (gInstance) gInstance->deliverPending();
        },
        Qt::QueuedConnection);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (!gIgnored)
    post(event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM);
  // The console closed, log-off or shut-down end the process as soon as this returns: it never
  // does, so the stop runs to its end and the program exits with its own status (or the system
  // ends it after its timeout, as it would have anyway).
  if (!interrupt) ::Sleep(INFINITE);
  return TRUE;
}

// A hidden top-level window: the only way a program that has windows (Qt's event loop makes one)
// hears of the session's end.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      if (!gIgnored) post(SIGTERM);
      return TRUE;
    case WM_ENDSESSION:
      if (wParam && !gIgnored && gInstance) {
        // The session ends when this returns: the stop runs here, until the program asks to quit.
        post(SIGTERM);
        QEventLoop wait;
        QTimer::singleShot(kSessionEndMs, &wait, &QEventLoop::quit);
        wait.exec();
      }
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), mOnSignal(std::move(onSignal)) {
  gInstance = this;
  gPending = 0;
  gIgnored = false;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = onSessionMessage;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kSessionWindowClass;
  ::RegisterClassW(&windowClass);
  gSessionWindow = ::CreateWindowExW(0, kSessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);
}

StopSignals::~StopSignals() {
  // Only the program's last steps come after this: a stop now could only cut them short and make
  // a load that ended look killed. The handler stays, ignoring them.
  gIgnored = true;
  gInstance = nullptr;
  if (gSessionWindow) ::DestroyWindow(gSessionWindow);
  gSessionWindow = nullptr;
}

void StopSignals::deliverPending() { takePending(); }

void StopSignals::takePending() {
  const int signal = gPending.exchange(0);
  // The first signal decides; later ones change nothing while the run is being stopped.
  if (signal == 0 || mReceived != 0) return;
  mReceived = signal;
  if (mOnSignal) mOnSignal(signal);
}
