#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>

// What a module's own statements did to one of the program's tables, for the run's summary: the
// rows the table gained or lost, never the number of statements run. SQLite's count for each
// statement (sqlite3_changes) is exactly that unless the table has a trigger (the Marvolt
// application's own; a block may not make one there), which may skip a row (RAISE(IGNORE)), delete
// it again or write others, may replace an older row on a conflict (ON CONFLICT REPLACE deletes it
// unreported), or has a key that deletes its own rows with others. Then the table's rows are
// counted around each step instead, and a step's count is their difference: what it really left in
// the table, triggers included, so that a step's "added" or "deleted" is net. Counting is kept for
// those tables, since share_price may hold millions of rows.
class TableRows {
 public:
  // Inside the module's transaction, before its first statement on `table`. Throws
  // SQLite::Exception.
  TableRows(SQLite::Database& db, std::string table);

  // The rows the table gained (< 0: lost) since the last step, given the rows SQLite counted for
  // the step's statements (negative for deletions). Throws SQLite::Exception.
  std::int64_t gained(std::int64_t counted);

 private:
  std::int64_t rows();

  SQLite::Database& mDb;
  std::string mTable;
  std::optional<std::int64_t> mRows;  // at the last step, when SQLite's counts are not exact
};
