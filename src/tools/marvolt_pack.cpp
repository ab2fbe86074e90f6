// marvolt-pack MAINFILE LOADFILE: makes a load file from a main file, keyed from an access code
// read from standard input (never from the command line, where other users could see it).

#include "loadfile/cipher.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

void usage() {
  std::fputs(
      "usage: marvolt-pack MAINFILE LOADFILE\n"
      "Enciphers MAINFILE into LOADFILE with the access code read from standard input\n"
      "(typed without echo when standard input is a terminal).\n",
      stderr);
}

// One line from standard input; from a terminal, prompted for and read without echo.
bool readAccessCode(std::string& line) {
  if (!isatty(STDIN_FILENO)) return static_cast<bool>(std::getline(std::cin, line));

  std::fputs("Код доступа / access code: ", stderr);
  std::fflush(stderr);
  termios saved{};
  const bool canHide = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (canHide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (canHide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    usage();
    return kUsage;
  }
  const QString mainFile = QString::fromLocal8Bit(argv[1]);
  const QString loadFile = QString::fromLocal8Bit(argv[2]);

  std::string line;
  if (!readAccessCode(line)) {
    std::fputs("marvolt-pack: no access code on standard input\n", stderr);
    return kFailure;
  }
  // Trimmed as the loader trims what the user types, so both make the same key.
  const QString code =
      QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed();
  if (code.isEmpty()) {
    std::fputs("marvolt-pack: the access code is empty\n", stderr);
    return kFailure;
  }

  if (!EncryptAES(code, mainFile, loadFile)) {
    std::fprintf(stderr, "marvolt-pack: cannot make %s from %s\n", argv[2], argv[1]);
    return kFailure;
  }
  return 0;
}
