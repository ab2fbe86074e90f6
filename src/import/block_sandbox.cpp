#include "import/block_sandbox.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

bool named(const char* name, const char* const* first, const char* const* last) {
  return std::any_of(first, last, [name](const char* n) { return sqlite3_stricmp(name, n) == 0; });
}

// PRAGMAs that only read, whatever their argument (it names a table, an index or a count). The
// full-text and R-tree tables read page_size and data_version with statements of their own.
constexpr const char* kReading[] = {
    "table_info",     "table_xinfo",      "table_list",        "index_list",      "index_info",
    "index_xinfo",    "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check",
    "collation_list", "function_list",    "module_list",       "pragma_list",     "compile_options",
    "database_list",  "data_version",     "freelist_count",    "page_count",
};

// PRAGMAs whose change is part of the transaction and is undone with it, or that change nothing
// inside a transaction: a block may set them.
constexpr const char* kTransactional[] = {
    "user_version",
    "application_id",
    "foreign_keys",  // a no-op inside a transaction
    "defer_foreign_keys",
};

// PRAGMAs that act inside the transaction and leave no setting behind: optimize's ANALYZE and
// incremental_vacuum's freed pages are the transaction's and go with a rollback; shrink_memory
// only lets go of cache pages nobody uses.
constexpr const char* kWithinTheTransaction[] = {
    "optimize",
    "incremental_vacuum",
    "shrink_memory",
};

// Settings of the connection that change neither the file nor its lock nor the sandbox, and that
// BlockSettings sets back after every block, in this order. All are integers. cache_size is the
// main database's: a temp.cache_size would be read only by opening the temporary database (see
// temp_store), so the authorizer lets a block change main's alone. Not here, among others:
// case_sensitive_like, which makes LIKE mean something else to a partial index already built on
// it (its rows go missing from the index: the file no longer passes integrity_check), and
// journal_mode, synchronous, locking_mode, mmap_size, query_only, trusted_schema, writable_schema
// and ignore_check_constraints, whose change outlives the block in the file, the lock or the
// sandbox.
constexpr const char* kRestored[] = {
    "analysis_limit",
    "automatic_index",
    "busy_timeout",
    "cache_size",
    "recursive_triggers",
    "reverse_unordered_selects",
    // SQLite refuses to change it inside a transaction once the temporary database is open, and
    // closes that database (dropping its tables) when it changes outside one: set back last, after
    // the module's transaction.
    "temp_store",
};
constexpr std::size_t kTempStore = std::size(kRestored) - 1;

// Settings of the connection or of the file: read, never set.
constexpr const char* kSettingsRead[] = {
    "page_size",
    "encoding",
    "schema_version",
};

bool isMain(const char* database) {
  return database == nullptr || sqlite3_stricmp(database, "main") == 0;
}

// Whether a block may run the PRAGMA `name` with `value` (null when it has none) on `database`
// (null when the PRAGMA names none).
bool pragmaAllowed(const char* name, const char* value, const char* database) {
  if (name == nullptr) return false;
  if (named(name, std::begin(kReading), std::end(kReading))) return true;
  if (named(name, std::begin(kTransactional), std::end(kTransactional))) return true;
  if (named(name, std::begin(kWithinTheTransaction), std::end(kWithinTheTransaction))) return true;
  if (named(name, std::begin(kRestored), std::end(kRestored)))
    return sqlite3_stricmp(name, "cache_size") != 0 || isMain(database);
  return value == nullptr && named(name, std::begin(kSettingsRead), std::end(kSettingsRead));
}

// The tables the program's own modules write and count.
constexpr const char* kProgramTables[] = {"share_price", "fund_look_up"};

bool programTable(const char* table) {
  return table != nullptr && named(table, std::begin(kProgramTables), std::end(kProgramTables));
}

}  // namespace

BlockSandbox::BlockSandbox(SQLite::Database& db, const Watcher* watcher) : mHandle(db.getHandle()) {
  sqlite3_set_authorizer(mHandle, &BlockSandbox::authorize, const_cast<Watcher*>(watcher));
}

BlockSandbox::~BlockSandbox() { sqlite3_set_authorizer(mHandle, nullptr, nullptr); }

// Runs for every statement prepared, so it stays a switch on the action.
int BlockSandbox::authorize(void* watcher, int action, const char* first, const char* second,
                            const char* database, const char*) {
  switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (!pragmaAllowed(first, second, database)) return SQLITE_DENY;
      break;
    // The trigger's name, then its table's.
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
    // The database's name, then the table's.
    case SQLITE_ALTER_TABLE:
      if (programTable(second)) return SQLITE_DENY;
      break;
    // The table's name.
    case SQLITE_DROP_TABLE:
      if (programTable(first)) return SQLITE_DENY;
      break;
    default:
      break;
  }
  if (watcher) (*static_cast<const Watcher*>(watcher))(action, first, second, database);
  return SQLITE_OK;
}

BlockSettings::BlockSettings(SQLite::Database& db) : mDb(db) {}

BlockSettings::~BlockSettings() {
  try {
    restore();
  } catch (const SQLite::Exception&) {
    // Nothing is left to fail: the module's transaction has ended, and these only set values.
  }
}

void BlockSettings::read() {
  mOwn.assign(std::size(kRestored), std::nullopt);
  for (std::size_t i = 0; i < std::size(kRestored); ++i)
    mOwn[i] = mDb.execAndGet(std::string("PRAGMA ") + kRestored[i]).getInt64();
}

void BlockSettings::restore() {
  const bool inTransaction = sqlite3_get_autocommit(mDb.getHandle()) == 0;
  for (std::size_t i = 0; i < mOwn.size(); ++i) {
    if (!mOwn[i] || (i == kTempStore && inTransaction)) continue;
    const std::string pragma = std::string("PRAGMA ") + kRestored[i];
    // Only what the block changed is set again.
    if (mDb.execAndGet(pragma).getInt64() != *mOwn[i])
      mDb.exec(pragma + " = " + std::to_string(*mOwn[i]));
    mOwn[i].reset();
  }
}
