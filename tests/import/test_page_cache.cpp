#include "import/page_cache.h"

#include "import_fixture.h"

namespace import_test {
namespace {

using PageCache = ImportFixture;

int cacheSize(SQLite::Database& db) { return db.execAndGet("PRAGMA cache_size").getInt(); }

// Raised only where it is smaller than asked, counting pages of 4 KiB; the connection's own
// setting, in its own form, comes back afterwards.
TEST_F(PageCache, RaisedWhileItLivesAndRestoredAfter) {
  ASSERT_EQ(db->execAndGet("PRAGMA page_size").getInt(), 4096);
  const struct {
    int own;
    std::int64_t askedKib;
    int during;
  } cases[] = {
      {-2000, 16384, -16384},  // KiB
      {500, 16384, -16384},    // pages: 2000 KiB
      {5000, 16384, 5000},     // 20000 KiB already
      {-300000, 16384, -300000}, {-2000, 0, -2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    db->exec("PRAGMA cache_size = " + std::to_string(c.own));
    {
      LargerPageCache cache(*db, c.askedKib);
      EXPECT_EQ(cacheSize(*db), c.during);
    }
    EXPECT_EQ(cacheSize(*db), c.own);
  }
}

TEST(ImportCache, AQuarterOfTheMainFileUpToTheBudget) {
  EXPECT_EQ(importCacheKib(0), 0);
  EXPECT_EQ(importCacheKib(100 << 20), 25 << 10);
  EXPECT_EQ(importCacheKib(std::int64_t{1} << 40), kImportCacheBudgetKib);
  EXPECT_EQ(kImportCacheBudgetKib, 256 << 10);
}

// The whole import runs with the larger cache and leaves the connection's setting as it found it,
// also when a module fails.
TEST_F(PageCache, TheImportRestoresTheConnectionsSetting) {
  // A trigger on the fund list records the cache size the import runs with; the function is
  // declared harmless, so that a trigger may call it.
  sqlite3_create_function_v2(
      db->getHandle(), "cache_size", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, db.get(),
      [](sqlite3_context* context, int, sqlite3_value**) {
        auto* d = static_cast<SQLite::Database*>(sqlite3_user_data(context));
        sqlite3_result_int(context, cacheSize(*d));
      },
      nullptr, nullptr, nullptr);
  db->exec(
      "CREATE TRIGGER seen AFTER INSERT ON fund_look_up "
      "BEGIN INSERT INTO adv (name) VALUES (cache_size()); END;");
  QByteArray main = "fund_lookup DATA\n7;;a;;b\nEND fund_lookup DATA\n";
  main += QByteArray(8 << 20, '-') + "\n";  // 8 MiB more: a 2 MiB allowance
  writeMain(main);
  db->exec("PRAGMA cache_size = 300");
  runOnWorker([](Importer& importer) {
    importer.m_main_dwn_proc();
    return true;
  });
  EXPECT_EQ(end, End::Killed);  // at the share prices, which this file lacks
  EXPECT_EQ(rows("select name from adv"), (std::vector<std::vector<std::string>>{{"-2048"}}));
  EXPECT_EQ(cacheSize(*db), 300);
}

}  // namespace
}  // namespace import_test
