// What the tests of restore points share: the whole content of a database, to compare before and
// after, and a restore point's date as the list shows it.
#pragma once

#include "import/restore_points.h"

#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

namespace restore_testing {

// Every table's rows (sorted, as text) and the schema: equal only for the same database content.
inline QStringList dump(const QString& dbPath) {
  SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
  QStringList out;
  SQLite::Statement schema(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
  QStringList tables;
  while (schema.executeStep()) {
    out << QString::fromStdString(schema.getColumn(2).getString());
    if (schema.getColumn(0).getString() == "table")
      tables << QString::fromStdString(schema.getColumn(1).getString());
  }
  for (const QString& table : tables) {
    SQLite::Statement rows(db, "SELECT * FROM \"" + table.toStdString() + "\"");
    QStringList content;
    while (rows.executeStep()) {
      QStringList row;
      for (int i = 0; i < rows.getColumnCount(); ++i)
        row << (rows.getColumn(i).isNull() ? QStringLiteral("<null>")
                                           : QString::fromStdString(rows.getColumn(i).getString()));
      content << row.join(QLatin1Char('|'));
    }
    content.sort();
    out << table + QStringLiteral(": ") + content.join(QLatin1Char('\n'));
  }
  return out;
}

inline QString dbFolderOf(const QString& dbPath) { return dbPath.left(dbPath.lastIndexOf('/')); }

inline QStringList pointNames(const QString& dbPath) {
  QStringList names;
  for (const auto& point : restore_points::list(dbFolderOf(dbPath))) names << point.name;
  return names;
}

}  // namespace restore_testing
