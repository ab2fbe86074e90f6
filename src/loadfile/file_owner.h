#pragma once

#include <QString>

// Who owns the files the load trusts. A file owned by this account, by the system's
// administrators (root; on Windows also the Administrators group and the system, which own what
// an installer made) is the user's to trust; any other account could have put it there.

// The name of the account that owns `path` (a link as itself) when that is another, untrusted
// account; empty when the owner is trusted or cannot be read.
QString foreignOwner(const QString& path);

// Whether every account may put or rename files in the folder `path`, with nothing (the sticky
// bit) keeping them from replacing what others made there. Group rights are left alone: a group of
// advisers may share a folder on purpose. Always false on Windows, whose folders commonly grant
// every signed-in account such rights by inheritance; the owner check stands there alone.
bool writableByEveryone(const QString& path);
