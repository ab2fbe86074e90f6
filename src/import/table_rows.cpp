#include "import/table_rows.h"

#include <SQLiteCpp/Statement.h>

#include <utility>

namespace {

// Whether SQLite's counts for plain statements on `table` are the rows it gains and loses. They
// leave out what triggers, foreign key actions and REPLACE conflict resolution change: so no
// trigger on it, no REPLACE in its definition (a conflict clause; a mere mention only costs a
// count), and no key of its own rows that deletes others with them.
bool countsAreExact(SQLite::Database& db, const std::string& table) {
  // The temporary schema only when it is open already: reading it would open it, and a block could
  // then no longer change temp_store inside its transaction.
  SQLite::Statement schemas(
      db, "select name from pragma_database_list where name in ('main', 'temp') order by seq");
  while (schemas.executeStep()) {
    const std::string schema = schemas.getColumn(0).getString();
    SQLite::Statement inexact(
        db, "select 1 from \"" + schema +
                "\".sqlite_master where tbl_name = ?1 collate nocase and (type = 'trigger' or "
                "(type = 'table' and sql like '%replace%')) union all select 1 from "
                "pragma_foreign_key_list(?1, ?2) where \"table\" = ?1 collate nocase and "
                "on_delete = 'CASCADE'");
    inexact.bind(1, table);
    inexact.bind(2, schema);
    if (inexact.executeStep()) return false;
  }
  return true;
}

}  // namespace

TableRows::TableRows(SQLite::Database& db, std::string table) : mDb(db), mTable(std::move(table)) {
  if (!countsAreExact(mDb, mTable)) mRows = rows();
}

std::int64_t TableRows::gained(std::int64_t counted) {
  if (!mRows) return counted;
  const std::int64_t now = rows();
  return now - std::exchange(*mRows, now);
}

std::int64_t TableRows::rows() {
  return mDb.execAndGet("select count(*) from " + mTable).getInt64();
}
