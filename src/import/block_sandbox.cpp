#include "import/block_sandbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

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

// Settings of the connection or of the file: read, never set.
constexpr const char* kSettingsRead[] = {
    "page_size",
    "encoding",
    "schema_version",
};

// Whether a block may run the PRAGMA `name` with `value` (null when it has none).
bool pragmaAllowed(const char* name, const char* value) {
  if (name == nullptr) return false;
  if (named(name, std::begin(kReading), std::end(kReading))) return true;
  if (named(name, std::begin(kTransactional), std::end(kTransactional))) return true;
  return value == nullptr && named(name, std::begin(kSettingsRead), std::end(kSettingsRead));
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
      if (!pragmaAllowed(first, second)) return SQLITE_DENY;
      break;
    default:
      break;
  }
  if (watcher) (*static_cast<const Watcher*>(watcher))(action, first, second, database);
  return SQLITE_OK;
}
