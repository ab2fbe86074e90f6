#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>

// While it lives, the connection's page cache may hold at least `kib` KiB; the connection's own
// setting comes back afterwards, and with it the memory. SQLite takes pages only as the work
// touches them, so a large allowance costs memory only where the work needs it.
//
// Why: when a transaction's changed pages outgrow the cache (SQLite's default is about 2 MB),
// SQLite writes them to the database before the commit, syncing the journal first, and reads them
// back when they are next changed: a large load then spends most of its time copying pages to and
// from the disk.
class LargerPageCache {
 public:
  LargerPageCache(SQLite::Database& db, std::int64_t kib);
  ~LargerPageCache();
  LargerPageCache(const LargerPageCache&) = delete;
  LargerPageCache& operator=(const LargerPageCache&) = delete;

 private:
  SQLite::Database& mDb;
  std::optional<int> mOld;  // set when changed; as PRAGMA cache_size gave it (< 0: KiB)
};

// The allowance for a whole import of a main file of `mainFileBytes` bytes: a quarter of it, at
// most kImportCacheBudgetKib. The pages a load changes grow with the file; the budget keeps the
// import's memory bounded on an adviser's computer.
std::int64_t importCacheKib(std::int64_t mainFileBytes);
inline constexpr std::int64_t kImportCacheBudgetKib = std::int64_t{256} * 1024;
