#include "import_fixture.h"

#include "import/sections.h"
#include "import/sql_compile_check.h"
#include "support/specified.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <map>
#include <string>
#include <utility>

namespace import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

using specified::kSections;
// The first SQL block and the rating, the last.
constexpr int kPersonal = specified::kFirstSqlBlock;
constexpr int kRating = specified::kCount - 1;

using SqlBlocks = ImportFixture;

TEST_F(SqlBlocks, EveryModuleRunsItsBodyAsOneBatch) {
  for (int i = specified::kFirstSqlBlock; i < specified::kCount; ++i) {
    const specified::Section& b = kSections[i];
    SCOPED_TRACE(b.begin);
    db->exec("delete from adv");
    // Markers in other letter case with text around them; the line after the begin marker is
    // never run; empty lines before the body vanish, those inside it stay.
    const QByteArray file = QByteArray("header\r\n-- ") + QByteArray(b.begin).toUpper() +
                            " --\r\n"
                            "this line is not SQL\r\n"
                            "\r\n"
                            "\r\n"
                            "insert into adv (name) values ('a\r\n"
                            "\r\n"
                            "b');\r\n"
                            "insert into adv (name) values ('c');\r\n" +
                            "/* " + QByteArray(b.end).toLower() + " */\r\n" +
                            "insert into adv (name) values ('after the end');\r\n";
    writeMain(file);
    EXPECT_TRUE(runOnWorker([i](Importer& importer) { return importer.runStep(i); }));
    EXPECT_EQ(end, End::Finished);
    EXPECT_EQ(rows("select name from adv order by id"), (Rows{{"a\n\nb"}, {"c"}}));
    EXPECT_EQ(state.cur_message(), specified::success(i));
    EXPECT_EQ(state.bar_percent(), b.after);
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
  }
}

TEST_F(SqlBlocks, EmptyBodiesAndFirstLineMarkers) {
  const QByteArray files[] = {
      "Table adv_personal OK\nEND adv_personal DATA\ninsert into adv (name) values ('x');\n",
      "Table adv_personal OK\ninsert into adv (name) values ('discarded');\nEND adv_personal "
      "DATA\n",
      "Table adv_personal OK\n\n\n\nEND adv_personal DATA\n",
  };
  for (const QByteArray& file : files) {
    writeMain(file);
    const QStringList before = dump(*db);
    EXPECT_TRUE(run(&Importer::m_adv_personal)) << file.data();
    EXPECT_EQ(dump(*db), before);
    EXPECT_EQ(state.cur_message(), specified::success(kPersonal));
  }
}

TEST_F(SqlBlocks, CareerEndLineOpensTheTreeView) {
  writeMain(
      "Table adv_career DATA\n"
      "--\n"
      "insert into adv (name) values ('career');\n"
      "Table treeview DATA\n"
      "insert into adv (name) values ('discarded');\n"
      "insert into adv (name) values ('tree');\n"
      "End adv_career DATA and treeview\n");
  EXPECT_TRUE(run(&Importer::m_adv_career));
  EXPECT_TRUE(run(&Importer::m_adv_treeview));
  EXPECT_EQ(rows("select name from adv order by id"), (Rows{{"career"}, {"tree"}}));
}

TEST_F(SqlBlocks, FailuresLeaveTheDatabaseAsItWas) {
  db->exec("insert into adv (name) values ('kept'); PRAGMA foreign_keys = ON;");
  const QString prefix = specified::errorPrefix(kPersonal);
  const QString notAuthorized = prefix + "not authorized (23).";
  const auto block = [](const QByteArray& body) {
    return "Table adv_personal OK\n--\ninsert into adv (name) values ('first');\n" + body +
           "\ninsert into adv (name) values ('last');\nEND adv_personal DATA\n";
  };
  const struct {
    QByteArray file;
    QString message;
  } cases[] = {
      {block("insert into nowhere values (1);"), prefix + "no such table: nowhere (1)."},
      {block("insert into adv (id, name) values (1, 'twice');"),
       prefix + "UNIQUE constraint failed: adv.id (19)."},
      // The company's SQL may not end the module's transaction or begin one of its own.
      {block("COMMIT;"), notAuthorized},
      {block("END;"), notAuthorized},
      {block("ROLLBACK;"), notAuthorized},
      {block("BEGIN;"), notAuthorized},
      // A deferred foreign key makes the commit fail.
      {block("insert into child (parent_id) values (999);"),
       prefix + "FOREIGN KEY constraint failed (19)."},
      {block(QByteArray("select 1;\0 drop table adv;", 26)),
       specified::lineFault(specified::name(kPersonal), 4, specified::kNulCharacter)},
      {"header\n", specified::sectionMissing(specified::name(kPersonal), "Table adv_personal OK")},
      {"Table adv_personal OK\n",
       specified::sectionUnfinished(specified::name(kPersonal), "END adv_personal DATA")},
      {"Table adv_personal OK\n--\ninsert into adv (name) values ('x');\n",
       specified::sectionUnfinished(specified::name(kPersonal), "END adv_personal DATA")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    writeMain(c.file);
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_adv_personal), before, c.message);
  }
  // The connection's own transactions are not refused afterwards.
  EXPECT_NO_THROW(db->exec("BEGIN; SAVEPOINT s; RELEASE s; COMMIT;"));
}

// Every file in the test's folder, byte for byte.
std::map<QString, QByteArray> folderBytes(const QTemporaryDir& dir) {
  std::map<QString, QByteArray> out;
  for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
    QFile file(f.filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << f.filePath().toStdString();
    out[f.fileName()] = file.readAll();
  }
  return out;
}

// A block may not switch off its own rollback, reach another file or damage the schema: each of
// these fails, and the database and every other file are afterwards exactly as before.
TEST_F(SqlBlocks, SandboxRefusesWhatCouldOutliveTheBlock) {
  const std::string other = dir.filePath("other.sqlite").toStdString();
  {
    SQLite::Database o(other, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    o.exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1);");
  }
  db->exec("insert into adv (name) values ('kept');");
  const QString prefix = specified::errorPrefix(kPersonal);
  const QString notAuthorized = prefix + "not authorized (23).";
  const QString noSavepoint = prefix + "no such savepoint: s (1).";
  const auto block = [](const std::string& body) {
    return QByteArray::fromStdString(
        "Table adv_personal OK\n--\n"
        "insert into adv (name) values ('first');\n" +
        body +
        "\ninsert into adv (name) values ('last');\n"
        "END adv_personal DATA\n");
  };
  const struct {
    std::string body;
    QString message;
  } cases[] = {
      {"PRAGMA journal_mode=OFF; PRAGMA cache_size=5; UPDATE adv SET name = name || '!';",
       notAuthorized},
      {"PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'x' WHERE name = 'adv';",
       notAuthorized},
      {"PRAGMA main.synchronous = OFF;", notAuthorized},
      {"PRAGMA page_size = 512;", notAuthorized},
      // Every PRAGMA that changes the connection, the journal or the file, also as read, and any
      // that SQLite may add later.
      {"PRAGMA journal_mode;", notAuthorized},
      {"PRAGMA synchronous;", notAuthorized},
      {"PRAGMA locking_mode = EXCLUSIVE;", notAuthorized},
      {"PRAGMA mmap_size = 0;", notAuthorized},
      {"PRAGMA query_only = ON;", notAuthorized},
      {"PRAGMA auto_vacuum = FULL;", notAuthorized},
      {"PRAGMA wal_checkpoint;", notAuthorized},
      {"PRAGMA trusted_schema = ON;", notAuthorized},
      {"PRAGMA schema_version = 99;", notAuthorized},
      {"PRAGMA encoding = 'UTF-16';", notAuthorized},
      {"PRAGMA case_sensitive_like = ON;", notAuthorized},
      {"PRAGMA ignore_check_constraints = ON;", notAuthorized},
      {"PRAGMA legacy_alter_table = ON;", notAuthorized},
      {"PRAGMA cell_size_check = ON;", notAuthorized},
      {"PRAGMA not_a_pragma_yet;", notAuthorized},
      {"SELECT * FROM pragma_query_only;", notAuthorized},
      {"ATTACH '" + other + "' AS o; DELETE FROM o.kept; DROP TABLE o.kept;", notAuthorized},
      {"ATTACH '" + other + ".new' AS o;", notAuthorized},
      {"DETACH main;", notAuthorized},
      {"UPDATE sqlite_master SET sql = 'x' WHERE name = 'adv';",
       prefix + "table sqlite_master may not be modified (1)."},
      // Defensive mode: the authorizer sees an ordinary insert here.
      {"CREATE VIRTUAL TABLE f USING fts5(x); INSERT INTO f_data VALUES (10, x'00');",
       prefix + "table f_data may not be modified (1)."},
      {"VACUUM INTO '" + other + ".copy';",
       prefix + "cannot VACUUM from within a transaction (1)."},
      {"SELECT load_extension('" + other + "');", prefix + "not authorized (1)."},
      {"SELECT fts3_tokenizer('mine', x'0100000000000000');",
       prefix + "fts3tokenize disabled (1)."},
      // Savepoints the block did not open: the module's transaction is not one of them.
      {"RELEASE s;", noSavepoint},
      {"ROLLBACK TO s;", noSavepoint},
      // Releasing its own outermost savepoint does not commit the block's work.
      {"SAVEPOINT s; insert into adv (name) values ('released'); RELEASE s; "
       "insert into nowhere values (1);",
       prefix + "no such table: nowhere (1)."},
  };
  const auto options = [this] {
    std::pair<int, int> out{-1, -1};
    sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &out.first);
    sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &out.second);
    return out;
  };
  const std::pair<int, int> ownOptions = options();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    writeMain(block(c.body));
    const QStringList before = dump(*db);
    const auto bytes = folderBytes(dir);
    expectFailure(run(&Importer::m_adv_personal), before, c.message);
    EXPECT_EQ(folderBytes(dir), bytes);
  }
  // The connection is itself again: its options as they are for its whole life, settings may be
  // changed, other files attached.
  EXPECT_EQ(options(), ownOptions);
  EXPECT_EQ(ownOptions, std::make_pair(1, 0));
  EXPECT_NO_THROW(db->exec("PRAGMA cache_size = 100; ATTACH '" + other + "' AS o; DETACH o;"));
}

// The PRAGMAs that only read, and those whose change belongs to the module's transaction, run as
// written, also as table-valued functions; the block is stored.
TEST_F(SqlBlocks, PragmasThatReadOrBelongToTheTransactionRun) {
  const char* const pragmas[] = {
      "PRAGMA table_info(adv);",
      "PRAGMA main.table_xinfo('adv');",
      "PRAGMA table_list;",
      "PRAGMA index_list(share_price);",
      "PRAGMA index_info(share_price_date);",
      "PRAGMA index_xinfo(share_price_date);",
      "PRAGMA foreign_key_list(child);",
      "PRAGMA foreign_key_check;",
      "PRAGMA foreign_key_check(child);",
      "PRAGMA integrity_check;",
      "PRAGMA integrity_check(3);",
      "PRAGMA quick_check;",
      "PRAGMA collation_list;",
      "PRAGMA function_list;",
      "PRAGMA module_list;",
      "PRAGMA pragma_list;",
      "PRAGMA compile_options;",
      "PRAGMA database_list;",
      "PRAGMA data_version;",
      "PRAGMA freelist_count;",
      "PRAGMA page_count;",
      "PRAGMA page_size;",
      "PRAGMA encoding;",
      "PRAGMA schema_version;",
      "SELECT * FROM pragma_table_info('adv');",
      "SELECT count(*) FROM pragma_index_list('share_price');",
      "SELECT * FROM main.pragma_foreign_key_list('child');",
      "PRAGMA user_version;",
      "PRAGMA user_version = 7;",
      "PRAGMA application_id = 42;",
      "PRAGMA foreign_keys;",
      "PRAGMA foreign_keys = ON;",
      "PRAGMA foreign_keys(0);",
      "PRAGMA defer_foreign_keys = ON;",
      "PRAGMA defer_foreign_keys;",
  };
  const auto setting = [this](const char* pragma) {
    return db->execAndGet(std::string("PRAGMA ") + pragma).getInt();
  };
  const int foreignKeys = setting("foreign_keys");
  for (const char* pragma : pragmas) {
    SCOPED_TRACE(pragma);
    db->exec("delete from adv");
    writeMain(QByteArray("Table adv_personal OK\n--\ninsert into adv (name) values ('first');\n") +
              pragma + "\ninsert into adv (name) values ('last');\nEND adv_personal DATA\n");
    EXPECT_TRUE(run(&Importer::m_adv_personal)) << state.error_proc().toStdString();
    EXPECT_EQ(end, End::Finished);
    EXPECT_EQ(rows("select name from adv order by id"), (Rows{{"first"}, {"last"}}));
    // Inside the transaction foreign_keys changes nothing; defer_foreign_keys ends with it.
    EXPECT_EQ(setting("foreign_keys"), foreignKeys);
    EXPECT_EQ(setting("defer_foreign_keys"), 0);
  }
  // The header values set by the blocks are stored with them.
  EXPECT_EQ(setting("user_version"), 7);
  EXPECT_EQ(setting("application_id"), 42);
}

// A trigger on share_price that is already in the database (a block may no longer make one) fires
// outside any sandbox when the share prices are written: it can still neither write what defensive
// mode guards nor call a function with side effects.
TEST_F(SqlBlocks, ATriggerLeftBehindCannotActOutsideTheSandbox) {
  int calls = 0;
  sqlite3_create_function_v2(
      db->getHandle(), "side_effect", 0, SQLITE_UTF8, &calls,
      [](sqlite3_context* context, int, sqlite3_value**) {
        ++*static_cast<int*>(sqlite3_user_data(context));
        sqlite3_result_null(context);
      },
      nullptr, nullptr, nullptr);
  const QString& insertPrefix = specified::kPriceInsertPrefix;
  const struct {
    const char* left;  // by an earlier program, through a connection of its own
    QString message;
  } cases[] = {
      // Made while words_data is a plain table, which then makes way for the full-text one.
      {"DROP TABLE words;\n"
       "CREATE TABLE words_data (id INTEGER PRIMARY KEY, block BLOB);\n"
       "CREATE TRIGGER spoil AFTER INSERT ON share_price "
       "BEGIN UPDATE words_data SET block = x'00' WHERE id = 10; END;\n"
       "DROP TABLE words_data;\n"
       "CREATE VIRTUAL TABLE words USING fts5(w); INSERT INTO words VALUES ('kept');",
       insertPrefix + "table words_data may not be modified (1)."},
      {"CREATE TRIGGER spoil AFTER INSERT ON share_price BEGIN SELECT side_effect(); END;",
       insertPrefix + "unsafe use of side_effect() (1)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    db->exec(
        "DROP TRIGGER IF EXISTS spoil; DROP TABLE IF EXISTS words;"
        "CREATE VIRTUAL TABLE words USING fts5(w); INSERT INTO words VALUES ('kept');");
    {
      SQLite::Database earlier(dir.filePath("dbmarvolt.sqlite").toStdString(),
                               SQLite::OPEN_READWRITE);
      earlier.exec(c.left);
    }
    writeMain("share_price DATA\n2024-06-10;;1.5;;34\nEND share_price DATA\n");
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_share_price), before, c.message);
    EXPECT_NO_THROW(db->exec("INSERT INTO words (words) VALUES ('integrity-check')"));
    EXPECT_EQ(rows("select w from words"), (Rows{{"kept"}}));
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(SqlBlocks, SavepointsNestInsideTheModule) {
  // Made by another connection, so that this one first opens the tables inside the block.
  {
    SQLite::Database other(dir.filePath("dbmarvolt.sqlite").toStdString(), SQLite::OPEN_READWRITE);
    other.exec("CREATE VIRTUAL TABLE words USING fts5(w);");
  }
  writeMain(
      "Table rating OK\n--\n"
      "SAVEPOINT a;\n"
      "insert into adv (name) values ('x');\n"
      "SAVEPOINT b;\n"
      "insert into adv (name) values ('undone');\n"
      "ROLLBACK TO b;\n"
      "RELEASE b;\n"
      "RELEASE a;\n"
      "SAVEPOINT c;\n"
      "insert into adv (name) values ('y');\n"
      // Full-text and R-tree tables read page_size and data_version through the authorizer.
      "insert into words values ('z');\n"
      "CREATE VIRTUAL TABLE boxes USING rtree(id, x0, x1);\n"
      "End rating DATA\n");
  EXPECT_TRUE(run(&Importer::m_rating));
  EXPECT_EQ(end, End::Finished);
  EXPECT_EQ(state.cur_message(), specified::success(kRating));
  EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
  EXPECT_EQ(rows("select name from adv order by id"), (Rows{{"x"}, {"y"}}));
  EXPECT_EQ(rows("select w from words"), (Rows{{"z"}}));
  EXPECT_EQ(rows("select count(*) from boxes"), (Rows{{"0"}}));
}

TEST_F(SqlBlocks, FailedCommitNeverShowsSuccess) {
  db->exec("PRAGMA foreign_keys = ON;");
  state.set_progress(91.66666666666667, QStringLiteral("12+/12"));
  writeMain("Table rating OK\n--\ninsert into child (parent_id) values (999);\nEnd rating DATA\n");
  const QStringList before = dump(*db);
  expectFailure(run(&Importer::m_rating), before,
                specified::errorPrefix(kRating) + "FOREIGN KEY constraint failed (19).");
}

TEST_F(SqlBlocks, DatabaseHeldByAnotherProgramIsAFailure) {
  SQLite::Database other(dir.filePath("dbmarvolt.sqlite").toStdString(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  writeMain("Table rating OK\n--\ninsert into adv (name) values ('x');\nEnd rating DATA\n");
  const QStringList before = dump(*db);
  expectFailure(run(&Importer::m_rating), before,
                specified::errorPrefix(kRating) + "database is locked (5).");
  other.exec("ROLLBACK");
}

// A stop asked from the main thread (the window closing) while a long statement runs interrupts
// it: the block is rolled back and the run ends stopped, with no message of the module.
TEST_F(SqlBlocks, StopFromOutsideInterruptsALongBlock) {
  addAskStop();
  writeMain(
      "Table adv_money DATA\n--\n"
      "insert into adv (name) values ('partial');\n"
      "select ask_stop();\n"
      "with recursive c(n) as (select 1 union all select n + 1 from c where n < 10000000000) "
      "select count(*) from c;\n"
      "End adv_money DATA\n");
  state.set_progress(0, QStringLiteral("before"));
  const QStringList before = dump(*db);
  EXPECT_FALSE(run(&Importer::m_adv_money));
  EXPECT_EQ(end, End::Killed);
  EXPECT_EQ(dump(*db), before);
  EXPECT_TRUE(state.error_proc().isEmpty());
  EXPECT_EQ(state.cur_message(), QStringLiteral("before"));
  EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
}

// A stop asked from outside while a statement does heavy work for every row reaches it at once,
// not after thousands of rows: the block rolls back and the run ends stopped. Also when the stop
// came during the statement before, which then ran to its end: SQLite forgets an interrupt as soon
// as no statement runs.
// (The work depends on the row, so that SQLite cannot do it once for all rows.)
TEST_F(SqlBlocks, StopInterruptsAStatementHeavyPerRow) {
  addAskStop();
  std::atomic<bool> running{false};
  sqlite3_create_function_v2(
      db->getHandle(), "running", 0, SQLITE_UTF8, &running,
      [](sqlite3_context* context, int, sqlite3_value**) {
        static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->store(true);
        sqlite3_result_int(context, 1);
      },
      nullptr, nullptr, nullptr);
  const struct {
    const char* before;  // the statement before the heavy one
    bool stopWhileRunning;
  } cases[] = {
      {"select 1;", true},
      {"insert into adv (name) values (ask_stop());", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    running = false;
    writeMain(QByteArray("Table adv_money DATA\n--\n"
                         "insert into adv (name) values ('partial');\n") +
              c.before +
              "\nwith recursive c(n) as (select running() union all select n + 1 from c "
              "where n < 100000) select count(*) from c "
              "where length(hex(zeroblob(5000000 + n))) > n;\n"
              "End adv_money DATA\n");
    state.set_progress(0, QStringLiteral("before"));
    const QStringList before = dump(*db);
    end = End::None;
    task.Run = [this] {
      Importer importer(state, *db, task);
      importer.m_adv_money();
    };
    ASSERT_TRUE(task.Start());
    if (c.stopWhileRunning) {
      ASSERT_TRUE(testing_support::waitUntil([&] { return running.load(); }, 5000));
      task.Stop();
    }
    ASSERT_TRUE(testing_support::waitUntil([this] { return end != End::None; }, 5000))
        << "the statement was not interrupted";
    EXPECT_EQ(end, End::Killed);
    EXPECT_EQ(dump(*db), before);
    EXPECT_TRUE(state.error_proc().isEmpty());
    EXPECT_EQ(state.cur_message(), QStringLiteral("before"));
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle()));
    // The interrupt is gone with the module: the connection's next statements run.
    EXPECT_EQ(rows("select count(*) from adv"), (Rows{{"0"}}));
  }
}

// The connection's settings a block may change (and read) for its own length, with what the block
// stores of them in adv. Each block's settings are set back when it ends.
struct SettingCase {
  const char* block;
  Rows stored;
};

const SettingCase kSettingCases[] = {
    {"PRAGMA cache_size = 77; INSERT INTO adv (name) SELECT * FROM pragma_cache_size;", {{"77"}}},
    {"PRAGMA main.cache_size = -4096; INSERT INTO adv (name) SELECT * FROM main.pragma_cache_size;",
     {{"-4096"}}},
    {"PRAGMA busy_timeout = 0; INSERT INTO adv (name) SELECT * FROM pragma_busy_timeout;", {{"0"}}},
    {"PRAGMA analysis_limit = 400; INSERT INTO adv (name) SELECT * FROM pragma_analysis_limit;",
     {{"400"}}},
    {"PRAGMA automatic_index = OFF; INSERT INTO adv (name) SELECT * FROM pragma_automatic_index;",
     {{"0"}}},
    {"PRAGMA recursive_triggers = ON;"
     "CREATE TRIGGER again AFTER INSERT ON adv WHEN CAST(new.name AS INTEGER) < 3 "
     "BEGIN INSERT INTO adv (name) VALUES (CAST(new.name AS INTEGER) + 1); END;"
     "INSERT INTO adv (name) VALUES (1); DROP TRIGGER again;",
     {{"1"}, {"2"}, {"3"}}},
    {"PRAGMA reverse_unordered_selects = ON;"
     "INSERT INTO adv (name) SELECT * FROM pragma_reverse_unordered_selects;",
     {{"1"}}},
    {"PRAGMA temp_store = MEMORY; INSERT INTO adv (name) SELECT * FROM pragma_temp_store;",
     {{"2"}}},
    // Its temporary tables live until the block ends: setting temp_store back closes the
    // temporary database.
    {"PRAGMA temp_store = FILE; CREATE TEMP TABLE scratch (x); INSERT INTO scratch VALUES (5);"
     "INSERT INTO adv (name) SELECT x FROM scratch;",
     {{"5"}}},
    // What changes no setting: within the transaction only.
    {"PRAGMA optimize; INSERT INTO adv (name) VALUES ('optimized');", {{"optimized"}}},
    {"PRAGMA main.optimize(0x10002); INSERT INTO adv (name) VALUES ('analysed');", {{"analysed"}}},
    {"PRAGMA incremental_vacuum; PRAGMA incremental_vacuum(10);"
     "INSERT INTO adv (name) VALUES ('vacuumed');",
     {{"vacuumed"}}},
    {"PRAGMA shrink_memory; INSERT INTO adv (name) VALUES ('shrunk');", {{"shrunk"}}},
    // Their reading forms see the program's own settings.
    {"PRAGMA cache_size; INSERT INTO adv (name) SELECT * FROM pragma_cache_size;", {{"333"}}},
    {"PRAGMA busy_timeout; PRAGMA temp_store; PRAGMA recursive_triggers;"
     "INSERT INTO adv (name) SELECT * FROM pragma_busy_timeout;",
     {{"2500"}}},
};

// PRAGMAs a block may never run: their change would outlive it in the file, the lock or the
// sandbox, or they are not on the list (any that a later SQLite adds).
const char* const kRefusedPragmas[] = {
    "PRAGMA journal_mode = DELETE;",
    "PRAGMA locking_mode = NORMAL;",
    "PRAGMA synchronous = FULL;",
    "PRAGMA writable_schema = OFF;",
    "PRAGMA schema_version = 1;",
    "PRAGMA query_only = OFF;",
    "PRAGMA trusted_schema = OFF;",
    "PRAGMA ignore_check_constraints = OFF;",
    "PRAGMA mmap_size = 4096;",
    "PRAGMA temp_store_directory = '.';",
    "PRAGMA data_store_directory = '.';",
    // LIKE would mean something else to a partial index already built on it.
    "PRAGMA case_sensitive_like = ON;",
    // Only main's cache is set back: reading temp's would open the temporary database.
    "PRAGMA temp.cache_size = 5;",
    "PRAGMA count_changes = ON;",
    "PRAGMA a_pragma_of_a_later_sqlite = 1;",
};

// Statements on the tables the program's own modules write: a trigger there, or a table put in
// their place, would change what the program writes after its summary counted it.
const char* const kProgramTableStatements[] = {
    "CREATE TRIGGER ignore_prices BEFORE INSERT ON share_price BEGIN SELECT RAISE(IGNORE); END;",
    "CREATE TRIGGER undo_prices AFTER INSERT ON main.Share_Price "
    "BEGIN DELETE FROM share_price WHERE id = new.id; END;",
    "CREATE TEMP TRIGGER ignore_prices BEFORE INSERT ON share_price "
    "BEGIN SELECT RAISE(IGNORE); END;",
    "CREATE TRIGGER IF NOT EXISTS \"ignore funds\" BEFORE INSERT ON \"FUND_LOOK_UP\" "
    "BEGIN SELECT RAISE(IGNORE); END;",
    "CREATE TEMP TRIGGER count_funds AFTER DELETE ON fund_look_up BEGIN SELECT 1; END;",
    "DROP TRIGGER marvolt_own;",
    "DROP TRIGGER IF EXISTS main.marvolt_own;",
    "DROP TABLE share_price;",
    "DROP TABLE IF EXISTS fund_look_up;",
    "ALTER TABLE share_price RENAME TO old_prices;",
    "ALTER TABLE fund_look_up ADD COLUMN note TEXT;",
    // A table renamed into the freed name would bring its trigger along.
    "CREATE TABLE prices (id INTEGER PRIMARY KEY, date TEXT, share_price REAL, "
    "fund_number INTEGER);"
    "CREATE TRIGGER ignore_prices BEFORE INSERT ON prices BEGIN SELECT RAISE(IGNORE); END;"
    "DROP TABLE share_price; ALTER TABLE prices RENAME TO share_price;",
};

class BlockRules : public SqlBlocks {
 protected:
  void SetUp() override {
    SqlBlocks::SetUp();
    // The program's own settings, none of them SQLite's default.
    db->exec("PRAGMA cache_size = 333; PRAGMA busy_timeout = 2500; PRAGMA analysis_limit = 1000;");
    // The Marvolt application's own trigger.
    db->exec(
        "CREATE TRIGGER marvolt_own AFTER INSERT ON share_price "
        "BEGIN INSERT INTO adv (name) VALUES ('seen ' || new.fund_number); END;");
  }

  // Every setting a block may change, as one text.
  static constexpr const char* kSettings =
      "SELECT (SELECT * FROM pragma_analysis_limit) || ' ' || (SELECT * FROM "
      "pragma_automatic_index) || ' ' || (SELECT * FROM pragma_busy_timeout) || ' ' || (SELECT * "
      "FROM pragma_cache_size) || ' ' || (SELECT * FROM pragma_recursive_triggers) || ' ' || "
      "(SELECT * FROM pragma_reverse_unordered_selects) || ' ' || (SELECT * FROM "
      "pragma_temp_store)";

  static QByteArray personal(const QByteArray& body) {
    return "Table adv_personal OK\n--\n" + body + "\nEND adv_personal DATA\n";
  }
  // The personal data's block, then the career block, which stores the settings it runs with.
  static QByteArray personalThenCareer(const QByteArray& body) {
    return personal(body) + "Table adv_career DATA\n--\nINSERT INTO adv (name) " + kSettings +
           ";\nTable treeview DATA\n";
  }
  Rows schema() {
    return rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  }
};

TEST_F(BlockRules, ConnectionSettingsChangeForTheBlockOnly) {
  const Rows own = rows(kSettings);
  for (const SettingCase& c : kSettingCases) {
    SCOPED_TRACE(c.block);
    db->exec("DELETE FROM adv");
    writeMain(personalThenCareer(c.block));
    EXPECT_TRUE(run(&Importer::m_adv_personal)) << state.error_proc().toStdString();
    EXPECT_EQ(rows("SELECT name FROM adv ORDER BY id"), c.stored);
    EXPECT_EQ(rows(kSettings), own);
    // No module is left with the temporary database open: a later block may set temp_store.
    EXPECT_EQ(rows("SELECT name FROM pragma_database_list"), (Rows{{"main"}}));
    db->exec("DELETE FROM adv");
    EXPECT_TRUE(run(&Importer::m_adv_career)) << state.error_proc().toStdString();
    EXPECT_EQ(rows("SELECT name FROM adv"), own);
  }
}

// A block that fails after changing settings leaves them as the program keeps them too; one that
// changes temp_store while its temporary tables are open is refused by SQLite.
TEST_F(BlockRules, SettingsComeBackAfterAFailedBlock) {
  const Rows own = rows(kSettings);
  const QString prefix = specified::errorPrefix(kPersonal);
  const struct {
    const char* block;
    QString message;
  } cases[] = {
      {"PRAGMA cache_size = 77; PRAGMA busy_timeout = 1; PRAGMA recursive_triggers = ON;"
       "PRAGMA temp_store = MEMORY; PRAGMA analysis_limit = 5; PRAGMA automatic_index = OFF;"
       "PRAGMA reverse_unordered_selects = ON; INSERT INTO nowhere VALUES (1);",
       prefix + "no such table: nowhere (1)."},
      {"PRAGMA busy_timeout = 1; PRAGMA journal_mode = OFF;", prefix + "not authorized (23)."},
      {"CREATE TEMP TABLE scratch (x); PRAGMA temp_store = MEMORY;",
       prefix + "temporary storage cannot be changed from within a transaction (1)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    writeMain(personal(c.block));
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_adv_personal), before, c.message);
    EXPECT_EQ(rows(kSettings), own);
  }
}

TEST_F(BlockRules, RefusedPragmasFailTheModule) {
  const Rows own = rows(kSettings);
  const QString notAuthorized = specified::errorPrefix(kPersonal) + "not authorized (23).";
  for (const char* pragma : kRefusedPragmas) {
    SCOPED_TRACE(pragma);
    writeMain(personal(QByteArray("INSERT INTO adv (name) VALUES ('first');\n") + pragma));
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_adv_personal), before, notAuthorized);
    EXPECT_EQ(rows(kSettings), own);
  }
}

// A block may make, use and drop triggers of its own tables, but neither make nor drop one on the
// tables the program writes, nor drop or alter those tables. The application's own trigger there
// keeps working.
TEST_F(BlockRules, BlocksKeepOffTheProgramsTables) {
  const QString notAuthorized = specified::errorPrefix(kPersonal) + "not authorized (23).";
  const Rows schemaBefore = schema();
  for (const char* statement : kProgramTableStatements) {
    SCOPED_TRACE(statement);
    writeMain(personal(QByteArray("INSERT INTO adv (name) VALUES ('first');\n") + statement));
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_adv_personal), before, notAuthorized);
    EXPECT_EQ(schema(), schemaBefore);
    EXPECT_EQ(rows("SELECT count(*) FROM sqlite_temp_master"), (Rows{{"0"}}));
  }
  writeMain(
      personal("CREATE TRIGGER named AFTER INSERT ON adv BEGIN UPDATE adv SET name = name || '!' "
               "WHERE id = new.id; END;\n"
               "INSERT INTO adv (name) VALUES ('mine');\n"
               "DROP TRIGGER named;\n"
               "CREATE TEMP TRIGGER counted AFTER INSERT ON main.adv BEGIN SELECT 1; END;"));
  EXPECT_TRUE(run(&Importer::m_adv_personal)) << state.error_proc().toStdString();
  EXPECT_EQ(rows("SELECT name FROM adv"), (Rows{{"mine!"}}));
  writeMain("share_price DATA\n2024-06-10;;1.5;;34\nEND share_price DATA\n");
  EXPECT_TRUE(run(&Importer::m_share_price)) << state.error_proc().toStdString();
  EXPECT_EQ(rows("SELECT name FROM adv WHERE name LIKE 'seen %'"), (Rows{{"seen 34"}}));
}

// The check of a load file compiles the blocks in the load's sandbox: it passes what the load runs,
// refuses what it refuses with the same text, and leaves the connection's settings as they were.
// (A PRAGMA's table-valued function prepares its PRAGMA only when it runs: the load refuses it
// there, the check does not see it.)
TEST_F(BlockRules, TheCheckAllowsAndRefusesWhatTheLoadDoes) {
  const Rows own = rows(kSettings);
  const sections::Module& module = sections::kAll[sections::kAdvPersonal].module;
  const QString notAuthorized = specified::errorPrefix(kPersonal) + "not authorized (23).";
  Task idle;  // never started
  StatementCheck check(*db, true, idle);
  const auto checked = [&](const char* text) {
    return check.check(sections::SqlBody{QByteArray(text), 7}, module);
  };
  for (const SettingCase& c : kSettingCases) {
    SCOPED_TRACE(c.block);
    const StatementCheck::Outcome o = checked(c.block);
    EXPECT_FALSE(o.failure) << o.failure->message.toStdString();
    EXPECT_EQ(rows(kSettings), own);
  }
  std::vector<const char*> refused(std::begin(kRefusedPragmas), std::end(kRefusedPragmas));
  refused.insert(refused.end(), std::begin(kProgramTableStatements),
                 std::end(kProgramTableStatements));
  for (const char* statement : refused) {
    SCOPED_TRACE(statement);
    const StatementCheck::Outcome o = checked(statement);
    ASSERT_TRUE(o.failure);
    EXPECT_EQ(o.failure->message, notAuthorized);
    EXPECT_EQ(rows(kSettings), own);
  }
}

}  // namespace
}  // namespace import_test
