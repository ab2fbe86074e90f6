#pragma once

#include <QString>

// Reads one secret line from standard input: from a terminal, after `prompt` on standard error and
// without echo; otherwise as a plain line. A trailing "\r" (a file written on Windows) is dropped.
// False when there is no line to read.
bool readSecretLine(const char* prompt, QString& secret);

// One line of standard input as it comes (the platforms' common part: a pipe, a file, or a
// terminal whose echo is already off) into `secret`, a trailing "\r" dropped; the copies it
// passes through are wiped. False when there is no line to read.
bool readStandardInputLine(QString& secret);
