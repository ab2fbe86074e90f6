#include "tools/secret_input.h"

#include "loadfile/secrets.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

// What ends the program at the prompt: Ctrl+C, Ctrl+\, a kill, the terminal closed.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal's settings from before the prompt, for a signal that ends the program at it.
termios gSaved{};

extern "C" void restoreTerminalAndEnd(int signal) {
  // Only async-signal-safe calls: the settings back, then the default action (SA_RESETHAND put it
  // in place), so that the program still ends by the signal, with 128 + N for its shell.
  tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  raise(signal);
}

// For as long as it lives, a signal that ends the program leaves the terminal as it found it.
class TerminalRestoredOnSignals {
 public:
  explicit TerminalRestoredOnSignals(const termios& saved) {
    gSaved = saved;
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kCount; ++i) sigaction(kEndSignals[i], &action, &mPrevious[i]);
  }
  ~TerminalRestoredOnSignals() {
    for (int i = 0; i < kCount; ++i) sigaction(kEndSignals[i], &mPrevious[i], nullptr);
  }
  TerminalRestoredOnSignals(const TerminalRestoredOnSignals&) = delete;
  TerminalRestoredOnSignals& operator=(const TerminalRestoredOnSignals&) = delete;

 private:
  static constexpr int kCount = sizeof(kEndSignals) / sizeof(kEndSignals[0]);
  struct sigaction mPrevious[kCount] {};
};

}  // namespace

bool readSecretLine(const char* prompt, QString& secret) {
  if (!isatty(STDIN_FILENO)) return readStandardInputLine(secret);
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  // Without terminal settings the line is still read, only echoed.
  const bool canHide = tcgetattr(STDIN_FILENO, &saved) == 0;
  std::optional<TerminalRestoredOnSignals> restoreOnSignals;
  if (canHide) {
    restoreOnSignals.emplace(saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = readStandardInputLine(secret);
  if (canHide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return ok;
}
