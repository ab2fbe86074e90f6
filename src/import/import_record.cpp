#include "import/import_record.h"

int primaryCode(const SQLite::Exception& e) {
  const int code = e.getErrorCode();
  return code > 0 ? code & 0xff : code;
}

int extendedCode(const SQLite::Exception& e) {
  // Unknown when the error did not come from a connection: then the primary code is all there is.
  const int extended = e.getExtendedErrorCode();
  return extended > 0 ? extended : e.getErrorCode();
}

QString journalDatabaseError(const QString& prefix, const SQLite::Exception& e) {
  return prefix + QStringLiteral("код ошибки SQLite %1, расширенный %2.")
                      .arg(primaryCode(e))
                      .arg(extendedCode(e));
}
