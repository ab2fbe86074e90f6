#include "tools/secret_input.h"

#include "loadfile/secrets.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

bool readSecretLine(const char* prompt, QString& secret) {
  std::string line;
  bool ok = false;
  if (isatty(STDIN_FILENO)) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    // Without terminal settings the line is still read, only echoed.
    const bool canHide = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ok = static_cast<bool>(std::getline(std::cin, line));
    if (canHide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  } else {
    ok = static_cast<bool>(std::getline(std::cin, line));
  }
  if (ok) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    wipe(secret);
    secret = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  OPENSSL_cleanse(line.data(), line.size());
  return ok;
}
