/*
 * The Windows wording for a missing file, and Qt's help option names with "-?".
 */
#include "support/test_support.h"

const char testing_support::kNoSuchFileText[] = "File not found";
const char testing_support::kHelpOptionNames[] = "-?, -h, --help";
