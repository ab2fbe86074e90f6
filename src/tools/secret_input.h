#pragma once

#include <QString>

// Reads one secret line from standard input: from a terminal, after `prompt` on standard error and
// without echo; otherwise as a plain line. A trailing "\r" (a file written on Windows) is dropped.
// False when there is no line to read.
bool readSecretLine(const char* prompt, QString& secret);
