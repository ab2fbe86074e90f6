#pragma once

#include <QString>

#include <sys/types.h>

// The name of the account `uid`, for messages; its number when it has no name.
QString accountName(uid_t uid);
