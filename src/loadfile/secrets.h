#pragma once

#include <QString>

// The typed password and access code, and the plaintext, live in this process's memory while a
// load runs: no core file may carry them off. Call first thing in main().
void protectProcessSecrets();

// Overwrites a text's characters before letting it go (its own copy; others sharing it are not
// reached, which is why the load keeps as few as it can).
void wipe(QString& text);

// Wipes the text it guards when it goes out of scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(QString& text) : mText(text) {}
  ~WipeOnExit() { wipe(mText); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  QString& mText;
};
