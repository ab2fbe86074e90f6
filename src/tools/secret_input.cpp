/*
 * Reads one input line into a secret QString, wiping the old value before replacing it.
 */
#include "tools/secret_input.h"

#include "loadfile/secrets.h"

#include <openssl/crypto.h>

#include <iostream>
#include <string>

bool readStandardInputLine(QString& secret) {
  std::string line;
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (ok) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    wipe(secret);
    secret = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  // The byte copy is cleansed even when reading failed partway.
  OPENSSL_cleanse(line.data(), line.size());
  return ok;
}
