#include "import/page_cache.h"

#include <algorithm>
#include <string>

LargerPageCache::LargerPageCache(SQLite::Database& db, std::int64_t kib) : mDb(db) {
  try {
    const int old = db.execAndGet("PRAGMA cache_size").getInt();
    const std::int64_t oldKib =
        old < 0 ? -std::int64_t{old}
                : std::int64_t{old} * db.execAndGet("PRAGMA page_size").getInt() / 1024;
    if (oldKib >= kib) return;
    mDb.exec("PRAGMA cache_size = -" + std::to_string(kib));
    mOld = old;
  } catch (const SQLite::Exception&) {
    // Only a speed setting: the work goes on with the cache as it is.
  }
}

LargerPageCache::~LargerPageCache() {
  if (!mOld) return;
  try {
    mDb.exec("PRAGMA cache_size = " + std::to_string(*mOld));
  } catch (const SQLite::Exception&) {
    // As above: a failure here must not fail the import.
  }
}

std::int64_t importCacheKib(std::int64_t mainFileBytes) {
  return std::clamp<std::int64_t>(mainFileBytes / 4 / 1024, 0, kImportCacheBudgetKib);
}
