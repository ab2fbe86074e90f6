#include "import/marvolt_connection.h"

#include <sqlite3.h>

void secureConnection(SQLite::Database& db) {
  sqlite3* handle = db.getHandle();
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // fts3_tokenizer() with two arguments registers a tokenizer by a raw pointer: any code could run.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_enable_load_extension(handle, 0);
}
