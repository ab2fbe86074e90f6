#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

// The company's SQL runs inside the module's transaction and stays there and in this database:
// it may neither end the transaction nor attach other files nor change the connection's settings
// beyond its own end, so that a block is stored whole or not at all. Savepoints nest inside the
// transaction (a RELEASE or ROLLBACK TO never ends it while it is open) and are the block's own
// business. Of the PRAGMAs only those pass that read, whose change belongs to the transaction and
// goes with it, that work inside the transaction only, or that change a setting of the connection
// which BlockSettings sets back after the block. Nor may a block make, drop or change a trigger on
// the tables the program's own modules write (share_price, fund_look_up), or drop or alter those
// tables (a table renamed into the freed name would bring its triggers along): what the program
// writes there is what its summary counts. What the authorizer does not see is left to the
// settings the connection keeps for its whole life (secureConnection). The check of a load file
// compiles the blocks inside the same sandbox, so that it refuses what the load refuses.
class BlockSandbox {
 public:
  // Sees every action that the sandbox allows, with the authorizer's first three texts (the
  // check notes the statements that change the schema).
  using Watcher =
      std::function<void(int action, const char* first, const char* second, const char* database)>;

  // `watcher`, when given, must outlive the sandbox.
  explicit BlockSandbox(SQLite::Database& db, const Watcher* watcher = nullptr);
  ~BlockSandbox();
  BlockSandbox(const BlockSandbox&) = delete;
  BlockSandbox& operator=(const BlockSandbox&) = delete;

 private:
  static int authorize(void* watcher, int action, const char* first, const char* second,
                       const char* database, const char* trigger);

  sqlite3* mHandle;
};

// The connection's settings that a block may change with a PRAGMA (cache_size, busy_timeout,
// temp_store, …), as the program keeps them: read before the block, set back after it on every
// path, so that the next module, block and load run with the program's own. Made before the
// module's transaction and read inside it: temp_store can be set back only outside a transaction
// (SQLite refuses to change it inside one once the temporary database is open), the others
// already before the commit, which then waits for other programs as the program's busy timeout
// says.
class BlockSettings {
 public:
  explicit BlockSettings(SQLite::Database& db);
  // Sets back what it still can; never throws.
  ~BlockSettings();
  BlockSettings(const BlockSettings&) = delete;
  BlockSettings& operator=(const BlockSettings&) = delete;

  // The program's settings, before the block. Reads nothing that would open the temporary
  // database. Throws SQLite::Exception.
  void read();
  // Sets back every setting the block changed, but temp_store while a transaction is open.
  // Throws SQLite::Exception.
  void restore();

 private:
  SQLite::Database& mDb;
  std::vector<std::optional<std::int64_t>> mOwn;  // per kRestored setting; empty until read
};
