#include "tools/console.h"

// A terminal takes the locale's encoding, UTF-8 on every system the tools support.
void prepareConsole() {}
