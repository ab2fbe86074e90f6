#pragma once

#include "import/sections.h"
#include "import/sql_compile_check.h"
#include "loadfile/plaintext_file.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Task;

// What the check of a load file found in one section.
struct SectionResult {
  sections::Marks marks;
  std::int64_t items = 0;  // data lines, or SQL statements, read before a fault
  std::int64_t undecided = 0;
  std::optional<CheckNote> firstUndecided;
  std::optional<CheckNote> fault;  // the first; the load would stop there
  // The first line after the section's end, before any other section, that looks like its data
  // or SQL: an end marker inside the data (a fund's name, a string in a block) ends the section
  // early, and the load leaves the rest unread.
  std::optional<CheckNote> cutShort;
};

// The check's report: the header, each section, one verdict.
struct CheckReport {
  QString loadFile;  // the report's first line, on the load file itself; none for format 1
  QString header;    // the report's line on the header
  bool headerPassed = false;
  bool schemaKnown = false;             // statements compiled against the Marvolt database's schema
  std::vector<SectionResult> sections;  // in the import's order

  // True when the load would get past every check made.
  bool passes() const;
  QStringList text() const;
};

// Reads the thirteen sections of a main file as the load reads them, and compiles the SQL blocks'
// statements on `db` (see StatementCheck); writes nothing. Every section is read, also after one
// that fails. A stop asked of `task` ends it at the next line read (TaskStopped).
std::vector<SectionResult> checkSections(const std::shared_ptr<const PlaintextFile>& mainFile,
                                         SQLite::Database& db, bool schemaKnown, Task& task);
