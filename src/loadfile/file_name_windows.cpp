#include "loadfile/file_name.h"

// The UTF-16 code units themselves, not UTF-8: Windows allows names that UTF-8 cannot hold (an
// unpaired surrogate), and such a name must come back exactly, or it could never be opened or
// removed again.
QByteArray fileNameBytes(const QString& name) {
  return QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * sizeof(char16_t));
}

QString fileNameText(const QByteArray& name) {
  return QString(reinterpret_cast<const QChar*>(name.constData()), name.size() / sizeof(char16_t));
}
