#include "tools/console.h"

#include "loadfile/secrets.h"

#include <cstdlib>

#include <windows.h>

namespace {

UINT gOutputPage = 0;
UINT gInputPage = 0;

void restorePages() {
  ::SetConsoleOutputCP(gOutputPage);
  ::SetConsoleCP(gInputPage);
}

}  // namespace

void prepareConsole() {
  gOutputPage = ::GetConsoleOutputCP();
  gInputPage = ::GetConsoleCP();
  // No console at all (output into a file or a pipe): the bytes go as they are.
  if (gOutputPage == 0) return;
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  // The console is the user's after this program: it gets its code pages back, after a crash too.
  std::atexit(restorePages);
  onCrash(restorePages);
}
