#include "loadfile/secrets.h"

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

void protectProcessSecrets() {
#ifdef __linux__
  // Not dumpable: no core file, and no other process of this user may attach to read memory.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// PR_SET_DUMPABLE covers every thread of the process.
void protectThisThread() {}

// A crash here ends by the signal's default action; nothing of ours needs putting right.
void onCrash(void (*)()) {}
