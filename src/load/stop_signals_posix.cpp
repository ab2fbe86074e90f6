#include "load/stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Nothing else is safe in a signal handler; a full pipe already holds a signal to act on.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), mOnSignal(std::move(onSignal)) {
  std::signal(SIGPIPE, SIG_IGN);
  // pipe() and fcntl(), not pipe2(), which macOS lacks. The stop signals are set up at start-up,
  // before this program starts any other, so the moment without close-on-exec leaks nothing.
  if (::pipe(gPipe) != 0) return;
  for (const int fd : gPipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  mNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(mNotifier, &QSocketNotifier::activated, this, &StopSignals::takePending);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
  // Only the program's last steps come after this: a signal now could only cut them short and
  // make a load that ended look killed.
  for (const int signal : kSignals) std::signal(signal, SIG_IGN);
  delete mNotifier;
  for (int& fd : gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignals::deliverPending() { takePending(); }

void StopSignals::takePending() {
  unsigned char byte = 0;
  while (gPipe[0] >= 0 && ::read(gPipe[0], &byte, 1) == 1) {
    const bool first = mReceived == 0;
    if (first) mReceived = byte;
    // The first signal decides; later ones change nothing while the run is being stopped.
    if (first && mOnSignal) mOnSignal(byte);
  }
}
