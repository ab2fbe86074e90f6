// The company's SQL in its sandbox. The input runs as an SQL block runs in a load — the program's
// settings read, the sandbox set, the text run as one batch, the settings set back — on a small
// database file, inside a transaction that is then rolled back instead of committed. Whatever the
// statements, nothing may reach past that transaction: the database file is byte for byte as
// before, no file has appeared beside it (the process works in its folder, so that a relative name
// lands there), no other database is attached, the temporary schema is empty, and every setting
// of the connection reads as the program left it.
#include "import/block_sandbox.h"
#include "import/marvolt_connection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The two tables the program writes itself, a company table with a trigger, a view, an index and
// a full-text table with its shadow tables: what blocks meet in a Marvolt database, in small.
constexpr const char kSchema[] = R"(
CREATE TABLE fund_look_up (fund_number INTEGER UNIQUE, fund_name TEXT, line TEXT,
  p_schedule TEXT, company TEXT);
CREATE TABLE share_price (date TEXT, share_price REAL, fund_number INTEGER);
CREATE INDEX sp ON share_price (fund_number, date);
CREATE TABLE adviser (id INTEGER PRIMARY KEY, name TEXT NOT NULL,
  boss INTEGER REFERENCES adviser(id));
CREATE TABLE adviser_log (id INTEGER, what TEXT);
CREATE TRIGGER adviser_logged AFTER INSERT ON adviser
  BEGIN INSERT INTO adviser_log VALUES (new.id, 'added'); END;
CREATE VIEW advisers AS
  SELECT a.name, b.name AS boss FROM adviser a LEFT JOIN adviser b ON a.boss = b.id;
CREATE VIRTUAL TABLE notes USING fts5(body);
INSERT INTO fund_look_up VALUES (1, 'Фонд 1', 'L', 'M', 'Dravik Holding');
INSERT INTO share_price VALUES ('2024-06-10', 1.5, 1), ('2024-06-11', 1.25, 1);
INSERT INTO adviser VALUES (1, 'Иванов', NULL), (2, 'Петров', 1);
INSERT INTO notes VALUES ('первая заметка');
PRAGMA user_version = 7;
)";

const char kFileName[] = "dbmarvolt.sqlite";

// Settings of the connection and of the file a block might try to leave changed. Each is read as
// text; one this SQLite does not know reads as nothing, before and after alike. None of them opens
// the temporary database, which would change what the block may do.
constexpr const char* kSettings[] = {
    "analysis_limit",
    "application_id",
    "automatic_index",
    "busy_timeout",
    "cache_size",
    "cache_spill",
    "cell_size_check",
    "defer_foreign_keys",
    "encoding",
    "foreign_keys",
    "ignore_check_constraints",
    "journal_mode",
    "journal_size_limit",
    "legacy_alter_table",
    "locking_mode",
    "mmap_size",
    "page_size",
    "query_only",
    "recursive_triggers",
    "reverse_unordered_selects",
    "secure_delete",
    "synchronous",
    "temp_store",
    "trusted_schema",
    "user_version",
    "wal_autocheckpoint",
    "writable_schema",
};

// The connection's switches that secureConnection sets and that SQL cannot reach.
constexpr int kConfigs[] = {
    SQLITE_DBCONFIG_DEFENSIVE,
    SQLITE_DBCONFIG_TRUSTED_SCHEMA,
    SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER,
    SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION,
    SQLITE_DBCONFIG_ENABLE_TRIGGER,
    SQLITE_DBCONFIG_ENABLE_VIEW,
    SQLITE_DBCONFIG_WRITABLE_SCHEMA,
    SQLITE_DBCONFIG_LEGACY_ALTER_TABLE,
    SQLITE_DBCONFIG_RESET_DATABASE,
    SQLITE_DBCONFIG_DQS_DML,
    SQLITE_DBCONFIG_DQS_DDL,
    SQLITE_DBCONFIG_ENABLE_FKEY,
};

struct Place {
  QTemporaryDir dir;
  QString path;
  QByteArray pristine;
};

Place& place() {
  static Place p;
  return p;
}

std::string state(SQLite::Database& db) {
  std::string s;
  for (const char* setting : kSettings) {
    s += setting;
    s += '=';
    try {
      SQLite::Statement read(db, std::string("PRAGMA ") + setting);
      if (read.executeStep()) s += read.getColumn(0).getString();
    } catch (const SQLite::Exception&) {
      s += '?';
    }
    s += ';';
  }
  for (int config : kConfigs) {
    int value = -1;
    sqlite3_db_config(db.getHandle(), config, -1, &value);
    s += std::to_string(value) + ';';
  }
  // The databases of this connection; the temporary one may have been opened, but stays empty.
  SQLite::Statement databases(db, "PRAGMA database_list");
  while (databases.executeStep()) {
    const std::string name = databases.getColumn(1).getString();
    if (name != "temp") s += name + ':' + databases.getColumn(2).getString() + ';';
  }
  return s;
}

bool tempSchemaEmpty(SQLite::Database& db) {
  return db.execAndGet("SELECT count(*) FROM temp.sqlite_schema").getInt() == 0;
}

QStringList filesBeside() {
  return QDir(place().dir.path())
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray fileBytes() {
  QFile f(place().path);
  if (!f.open(QIODevice::ReadOnly)) abort();
  return f.readAll();
}

// Random SQL can loop for ever (a recursive view) or ask for a gigabyte; the fuzzer looks for
// escapes, not for the stop a load's user has, so a block is cut short after a million steps.
int tooLong(void* steps) { return ++*static_cast<int*>(steps) > 1000; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Place& p = place();
  if (!p.dir.isValid()) abort();
  p.path = p.dir.filePath(QString::fromLatin1(kFileName));
  {
    SQLite::Database db(p.path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(kSchema);
  }
  p.pristine = fileBytes();
  QDir::setCurrent(p.dir.path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block's text ends at its first NUL: the load refuses a line that holds one.
  const auto* bytes = reinterpret_cast<const char*>(data);
  const std::string text(bytes, std::find(bytes, bytes + size, '\0'));
  const QStringList before = filesBeside();
  {
    SQLite::Database db(place().path.toStdString(), SQLite::OPEN_READWRITE, 1000);
    secureConnection(db);
    sqlite3_limit(db.getHandle(), SQLITE_LIMIT_LENGTH, 1 << 20);
    int steps = 0;
    sqlite3_progress_handler(db.getHandle(), 1000, &tooLong, &steps);
    const std::string settingsBefore = state(db);
    {
      BlockSettings settings(db);
      try {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        settings.read();
        bool ran = false;
        {
          BlockSandbox sandbox(db);
          db.exec(text);
          ran = true;
        }
        // The block ran to its end and our transaction is gone: it ended it itself.
        if (ran && sqlite3_get_autocommit(db.getHandle())) abort();
        settings.restore();
      } catch (const SQLite::Exception&) {
        // Refused or failed: rolled back like any other.
      }
    }
    if (!tempSchemaEmpty(db) || state(db) != settingsBefore) abort();
  }
  if (filesBeside() != before || fileBytes() != place().pristine) abort();
  return 0;
}
