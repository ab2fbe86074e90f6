#pragma once

#include <QString>

// The typed password and access code, and the plaintext, live in this process's memory while a
// load runs: no core file may carry them off. Call first thing in main().
void protectProcessSecrets();

// The same for the thread that calls it, where the platform keeps a thread's access apart from its
// process's (Windows). After protectProcessSecrets() every thread there is, and every one started
// later, is protected already; a thread that handles the secrets still calls it first, so that it
// is protected also where protectProcessSecrets() was not called (a test).
void protectThisThread();

// Something to put right when a crash ends the process at once, skipping every exit handler (the
// console's code pages on Windows); only calls that are safe in a crash. One at a time.
void onCrash(void (*putRight)());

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
