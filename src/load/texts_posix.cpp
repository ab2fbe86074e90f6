/*
 * Gives Unix platforms a single line feed as the end-of-line sequence.
 */
#include "load/texts.h"

const char texts::kPlatformEol[] = "\n";
