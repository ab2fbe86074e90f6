#include "load/sqlite_setup.h"

#include <sqlite3.h>

void prepareSqlite() {
  // Refused (SQLITE_MISUSE) once SQLite has started; the default then simply stays.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
