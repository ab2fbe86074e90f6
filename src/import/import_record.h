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
  // The failure as the journal may keep it: nothing of the main file's text.
  QString failure;
};

// The modules of one run in the order they ran. Written on the worker during the run and read on
// the main thread only after the run's last event, which the task's queue orders after the writes.
struct ImportRecord {
  int modules = 0;  // in the whole sequence
  std::vector<SectionRecord> sections;
};

// SQLite quotes the company's SQL near a syntax error, or a whole unfinished string; its message
// is kept with any quoted stretch left out and cut short, since the journal never holds a line of
// the main file.
QString journalSafeDatabaseError(const QString& prefix, const SQLite::Exception& e);

// A database error inside a module's work: the user's text and the journal's.
struct DatabaseFailure : ModuleFailure {
  DatabaseFailure(const QString& prefix, const SQLite::Exception& e)
      : ModuleFailure{databaseError(prefix, e)}, journalText(journalSafeDatabaseError(prefix, e)) {}
  QString journalText;
};
