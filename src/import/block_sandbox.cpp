#include "import/block_sandbox.h"

#include <sqlite3.h>

namespace {

// SQLite's full-text and R-tree tables read these two with statements of their own, which pass
// through the authorizer as well; refusing them would refuse every use of such a table.
bool readByTableModules(const char* name, const char* value) {
  return value == nullptr && name != nullptr &&
         (sqlite3_stricmp(name, "page_size") == 0 || sqlite3_stricmp(name, "data_version") == 0);
}

}  // namespace

BlockSandbox::BlockSandbox(SQLite::Database& db, const Watcher* watcher) : mHandle(db.getHandle()) {
  sqlite3_set_authorizer(mHandle, &BlockSandbox::authorize, const_cast<Watcher*>(watcher));
  // Whatever the authorizer does not see must still not damage the file or leave it.
  mDefensive = setOption(SQLITE_DBCONFIG_DEFENSIVE, 1);
  // fts3_tokenizer() with two arguments registers a tokenizer by a raw pointer: any code could run.
  mFts3Tokenizer = setOption(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0);
  // Nothing here ever turns it on; it stays off for good.
  sqlite3_enable_load_extension(mHandle, 0);
}

BlockSandbox::~BlockSandbox() {
  setOption(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, mFts3Tokenizer);
  setOption(SQLITE_DBCONFIG_DEFENSIVE, mDefensive);
  sqlite3_set_authorizer(mHandle, nullptr, nullptr);
}

// Runs for every statement prepared, so it stays a switch on the action.
int BlockSandbox::authorize(void* watcher, int action, const char* first, const char* second,
                            const char* database, const char*) {
  switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (!readByTableModules(first, second)) return SQLITE_DENY;
      break;
    default:
      break;
  }
  if (watcher) (*static_cast<const Watcher*>(watcher))(action, first, second, database);
  return SQLITE_OK;
}

// Sets a connection option; returns its value before.
int BlockSandbox::setOption(int option, int value) {
  int old = 0;
  sqlite3_db_config(mHandle, option, -1, &old);
  if (old != value) sqlite3_db_config(mHandle, option, value, nullptr);
  return old;
}
