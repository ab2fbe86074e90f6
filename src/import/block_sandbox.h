#pragma once

#include <SQLiteCpp/Database.h>

#include <functional>

struct sqlite3;

// The company's SQL runs inside the module's transaction and stays there and in this database:
// it may neither end the transaction nor attach other files nor change the connection's settings,
// so that a block is stored whole or not at all. Savepoints nest inside the transaction (a RELEASE
// or ROLLBACK TO never ends it while it is open) and are the block's own business. Of the PRAGMAs
// only those pass that read, or whose change belongs to the transaction and goes with it. What the
// authorizer does not see is left to the settings the connection keeps for its whole life
// (secureConnection). The check of a load file compiles the blocks inside the same sandbox, so
// that it refuses what the load refuses.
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
