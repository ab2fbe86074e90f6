#pragma once

#include "import/section_reader.h"

#include <QString>

#include <SQLiteCpp/Exception.h>

#include <cstdint>
#include <optional>
#include <vector>

// What one module did, for the run's summary and the support journal. Counts are of committed
// work only: a section that failed or was stopped was rolled back and counts nothing.
struct SectionRecord {
  enum class Outcome { Stored, Failed, Stopped };

  QString section;
  Outcome outcome = Outcome::Stored;
  // A module sets the counts it has; the others stay absent and are not shown.
  std::optional<std::int64_t> added;    // rows inserted from the section's lines
  std::optional<std::int64_t> removed;  // rows deleted before they were inserted
  std::optional<std::int64_t> changed;  // an SQL block: rows changed, as SQLite counts them
  std::optional<std::int64_t> filled;   // prices the gap filling added
  std::int64_t ms = 0;
  // A failure as the journal keeps it: the program's own words, never SQLite's message (it may
  // quote the company's SQL or a value) nor any other text of the main file.
  QString failure;
  int code = 0;  // a database failure's result code and extended code; 0 for other failures
  int extendedCode = 0;
  std::int64_t line = 0;  // the main-file line the failure was met at; 0 when none
  // An SQL block's database failure: the line its SQL starts at, since SQLite names no statement.
  std::int64_t sqlLine = 0;
};

// The modules of one run in the order they ran. Written on the worker during the run and read on
// the main thread only after the run's last event, which the task's queue orders after the writes.
struct ImportRecord {
  int modules = 0;  // in the whole sequence
  std::vector<SectionRecord> sections;
  QString restorePoint;  // the one taken before the first module wrote; empty: none
};

// A database error as the journal keeps it: the module's prefix and SQLite's codes.
QString journalDatabaseError(const QString& prefix, const SQLite::Exception& e);
// SQLite's primary and extended result codes of an error.
int primaryCode(const SQLite::Exception& e);
int extendedCode(const SQLite::Exception& e);

// A database error inside a module's work: the user's text and the journal's.
struct DatabaseFailure : ModuleFailure {
  DatabaseFailure(const QString& prefix, const SQLite::Exception& e)
      : ModuleFailure{databaseError(prefix, e)},
        journalText(journalDatabaseError(prefix, e)),
        code(primaryCode(e)),
        extendedCode(::extendedCode(e)) {}
  QString journalText;
  int code;
  int extendedCode;
};
