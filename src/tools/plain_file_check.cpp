/*
 * Checks a plain main file before it is packed: the path overload opens the file and hands it to
 * the shared-pointer overload, which picks the database that SQL is compiled against, checks the
 * header's form with the access code, and then checks the sections. A failure to open the file or
 * the database goes into the result's error, and the report is left unfilled.
 */
#include "tools/plain_file_check.h"

#include "import/marvolt_connection.h"
#include "load/load_file_check.h"
#include "loadfile/main_file.h"
#include "loadfile/plaintext_file.h"
#include "task/task.h"

#include <SQLiteCpp/Database.h>

#include <memory>

PackCheck checkMainFile(const QString& mainFile, const QString& database,
                        const QString& accessCode) {
  const std::shared_ptr<const PlaintextFile> file = PlaintextFile::openExisting(mainFile);
  // An unopenable file yields only the error text, so callers read the error before the report.
  if (!file->isOpen()) {
    PackCheck result;
    result.error = QStringLiteral("не удалось открыть %1: %2").arg(mainFile, file->errorString());
    return result;
  }
  return checkMainFile(file, database, accessCode);
}

PackCheck checkMainFile(const std::shared_ptr<const PlaintextFile>& file, const QString& database,
                        const QString& accessCode) {
  PackCheck result;
  std::unique_ptr<SQLite::Database> db;
  // With no database named, an empty in-memory one stands in, so statements compile against no
  // schema and schemaKnown stays false.
  if (database.isEmpty()) {
    db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE);
    secureConnection(*db);
  } else {
    // Never made, never written: only its schema is read, opened the way a check of a load file
    // opens the user's database.
    OpenedDatabase opened = openMarvoltDatabase(database, DatabaseUse::ReadOnly, 0);
    if (!opened.db) {
      // A foreign journal beside the database is named by its path, since the opener's own error
      // text is not used for that refusal.
      const QString why =
          opened.refusal == OpenedDatabase::Refusal::ForeignJournal
              ? QStringLiteral("рядом лежит чужой журнал изменений %1").arg(journalPath(database))
              : opened.error;
      result.error = QStringLiteral("не удалось открыть базу данных %1: %2").arg(database, why);
      return result;
    }
    db = std::move(opened.db);
  }

  const HeaderForm header = checkHeaderForm(file, accessCode);
  result.report.header = headerFormLine(header, !accessCode.isEmpty());
  result.report.headerPassed = header.fault == HeaderForm::Fault::None;
  result.report.schemaKnown = !database.isEmpty();
  // The task is never started, so checkSections is never stopped partway through.
  Task idle;  // never started: nothing to stop the reading
  result.report.sections = checkSections(file, *db, result.report.schemaKnown, idle);
  return result;
}
