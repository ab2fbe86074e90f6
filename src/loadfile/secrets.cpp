#include "loadfile/secrets.h"

#include <openssl/crypto.h>

void wipe(QString& text) {
  if (text.isEmpty()) return;
  // data() makes the characters this object's own before they are overwritten.
  OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}
