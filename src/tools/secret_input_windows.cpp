#include "loadfile/secrets.h"
#include "tools/secret_input.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

// The console's input mode from before the prompt, for a Ctrl+C or a closed console at it.
HANDLE gInput = nullptr;
DWORD gSavedMode = 0;

BOOL WINAPI restoreConsoleAndEnd(DWORD) {
  ::SetConsoleMode(gInput, gSavedMode);
  return FALSE;  // on to the next handler: the program still ends as it would have
}

// The line typed at the console, echo off for as long as it is read.
bool readFromConsole(HANDLE input, DWORD mode, std::wstring& line) {
  gInput = input;
  gSavedMode = mode;
  ::SetConsoleCtrlHandler(restoreConsoleAndEnd, TRUE);
  ::SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                              ENABLE_PROCESSED_INPUT);
  bool ok = false;
  wchar_t buffer[256];
  for (;;) {
    DWORD read = 0;
    if (!::ReadConsoleW(input, buffer, 256, &read, nullptr) || read == 0) break;
    line.append(buffer, read);
    if (line.back() == L'\n') {
      ok = true;
      break;
    }
  }
  ::SetConsoleMode(input, mode);
  ::SetConsoleCtrlHandler(restoreConsoleAndEnd, FALSE);
  SecureZeroMemory(buffer, sizeof buffer);
  // The line end the typing did not show.
  std::fputs("\n", stderr);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return ok;
}

}  // namespace

bool readSecretLine(const char* prompt, QString& secret) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode)) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::wstring line;
    const bool ok = readFromConsole(input, mode, line);
    if (ok) {
      wipe(secret);
      secret = QString::fromWCharArray(line.data(), static_cast<qsizetype>(line.size()));
    }
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return ok;
  }
  return readStandardInputLine(secret);
}
