/*
 * The POSIX wording for a missing file, and Qt's help option names.
 */
#include "support/test_support.h"

const char testing_support::kNoSuchFileText[] = "No such file or directory";
const char testing_support::kHelpOptionNames[] = "-h, --help";
