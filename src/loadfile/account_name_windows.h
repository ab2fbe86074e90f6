#pragma once

#include <QString>

#include <windows.h>

// The name of the account `sid`, for messages; the SID's text when it has no name.
QString accountName(PSID sid);
