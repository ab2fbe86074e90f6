// marvolt-pack MAINFILE LOADFILE: makes a load file from a main file, keyed from an access code
// read from standard input (never from the command line, where other users could see it).
// The main file is checked first as the load would read it; one that fails is not packed unless
// --force is given. marvolt-pack --check MAINFILE only checks. --schema DATABASE compiles the SQL
// against that database's schema.

#include "loadfile/cipher.h"
#include "tools/pack_check.h"

#include <QString>
#include <QStringList>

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
      "usage: marvolt-pack [--force] [--schema DATABASE] MAINFILE LOADFILE\n"
      "       marvolt-pack --check [--schema DATABASE] MAINFILE\n"
      "Enciphers MAINFILE into LOADFILE with the access code read from standard input\n"
      "(typed without echo when standard input is a terminal), after checking MAINFILE\n"
      "as the load reads it; --force packs a main file that fails the check.\n",
      stderr);
}

// The check's own options; the rest of the command line is left in `files`.
struct CheckOptions {
  bool check = false;
  bool force = false;
  QString schema;
  QStringList files;
};

bool parseCheckOptions(int argc, char** argv, CheckOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--check")) {
      options.check = true;
    } else if (arg == QLatin1String("--force")) {
      options.force = true;
    } else if (arg == QLatin1String("--schema")) {
      if (++i == argc) return false;
      options.schema = QString::fromLocal8Bit(argv[i]);
      if (options.schema.isEmpty()) return false;
    } else if (arg.startsWith(QLatin1String("--schema="))) {
      options.schema = arg.mid(9);
      if (options.schema.isEmpty()) return false;
    } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
      return false;
    } else {
      options.files << arg;
    }
  }
  return !(options.check && options.force) && options.files.size() == (options.check ? 1 : 2);
}

// Runs the check and prints its report on standard output; true when the load would pass.
// `made` is false when the check could not be made (it says why on standard error).
bool checkAndReport(const CheckOptions& options, const QString& accessCode, bool& made) {
  const PackCheck result = checkMainFile(options.files[0], options.schema, accessCode);
  made = result.error.isEmpty();
  if (!made) {
    std::fprintf(stderr, "marvolt-pack: %s\n", qUtf8Printable(result.error));
    return false;
  }
  for (const QString& line : result.report.text()) std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
  return result.report.passes();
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
  CheckOptions options;
  if (!parseCheckOptions(argc, argv, options)) {
    usage();
    return kUsage;
  }
  bool made = false;
  if (options.check) return checkAndReport(options, {}, made) ? 0 : kFailure;
  const QString mainFile = options.files[0];
  const QString loadFile = options.files[1];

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

  if (!checkAndReport(options, code, made)) {
    if (!made) return kFailure;
    if (!options.force) {
      std::fputs("marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
                 stderr);
      return kFailure;
    }
    std::fputs("marvolt-pack: загрузка отвергнет этот файл; упакован, как требует --force\n",
               stderr);
  }

  if (!EncryptAES(code, mainFile, loadFile)) {
    std::fprintf(stderr, "marvolt-pack: cannot make %s from %s\n", qUtf8Printable(loadFile),
                 qUtf8Printable(mainFile));
    return kFailure;
  }
  return 0;
}
