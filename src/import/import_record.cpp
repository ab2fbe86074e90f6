#include "import/import_record.h"

QString journalSafeDatabaseError(const QString& prefix, const SQLite::Exception& e) {
  constexpr qsizetype kLongest = 160;
  QString message = QString::fromUtf8(e.what());
  const qsizetype first = message.indexOf(QLatin1Char('"'));
  const qsizetype last = message.lastIndexOf(QLatin1Char('"'));
  // One stretch from the first quote to the last (a quoted token may hold quotes itself), or to
  // the end when the closing quote is missing.
  if (first >= 0)
    message.replace(first, (last > first ? last + 1 : message.size()) - first,
                    QStringLiteral("\"…\""));
  for (QChar& c : message)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  if (message.size() > kLongest) message = message.left(kLongest) + QStringLiteral("…");
  // Otherwise the same form as the user's text, code included.
  const SQLite::Exception shortened(message.toStdString(), e.getErrorCode());
  return databaseError(prefix, shortened);
}
