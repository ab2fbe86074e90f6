// What a load must survive around it: a second copy of the program, a kill at any moment, a main
// file swapped under it, a trigger left by an earlier load. After each: whole modules only, an
// intact database, no plaintext reachable by name, and nothing outside DwnTemp removed. What only
// POSIX systems bring (signals, core dumps, another local account) is in test_hostile_posix.cpp.
#include "reliability/reliability_fixture.h"

#include "ui/w_start.h"

#include <QRandomGenerator>
#include <QThread>

namespace reliability {
namespace {

using Hostile = LoadFixture;

// A second copy on the same folder while a load waits for the database: it changes nothing and
// says why; the window's start-up leaves the running load's DwnTemp alone; the load finishes whole.
TEST_F(Hostile, SecondCopiesLeaveARunningLoadAlone) {
  makeLoadFile(mainText(sections()));
  const QString secondLoad = tmp.filePath("mail/second.sql");
  ASSERT_TRUE(QFile::copy(loadFile, secondLoad));
  SQLite::Database holder = open();
  holder.exec("BEGIN IMMEDIATE");  // the first load waits in its first module (5 s at most)

  RunningLoader first(folder, loadFile);
  ASSERT_TRUE(first.waitFor("1/12 "));
  ASSERT_TRUE(QFileInfo(folder + "/DwnTemp").isDir());

  const ChildResult second = runLoader(folder, secondLoad);
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(
      second.output.contains(specified::box(specified::kLoadRunningTitle, specified::kLoadRunning)))
      << second.output.toStdString();
  EXPECT_TRUE(QFileInfo::exists(secondLoad));
  {
    ScriptedDialogs windowDialogs;
    LoadController::Connection windowDb;
    w_start window(windowDb, volume0, &windowDialogs);  // its start-up sweeps DwnTemp
    EXPECT_TRUE(windowDialogs.messages.isEmpty());
  }
  EXPECT_TRUE(QFileInfo(folder + "/DwnTemp").isDir());

  holder.exec("ROLLBACK");
  const ChildResult r = first.finish();
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_EQ(expectSound(), kCount);
}

// Killed at any moment of a load (SIGKILL, TerminateProcess): no plaintext anywhere, the database
// intact, whole modules.
TEST_F(Hostile, KilledAtRandomMomentsLeavesNoPlaintext) {
  auto list = sections();
  // Enough work for the kills to land in every phase, deciphering included.
  list[2].body = "-- not run\n" + QByteArray("INSERT INTO notes VALUES (3);\n").repeated(2) +
                 QByteArray("INSERT INTO big VALUES (1);\n").repeated(30000) + "DELETE FROM big;\n";
  makeLoadFile(mainText(list));
  QRandomGenerator random(20261212);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    RunningLoader loader(folder, loadFile);
    QThread::msleep(random.bounded(5, 400));
    loader.kill();
    loader.finish();
    EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
    SQLite::Database db = open();
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    if (!QFileInfo::exists(loadFile)) makeLoadFile(mainText(list));
  }
}

// A forged main file put under the main file's name once the header was checked never runs: the
// run reads the plaintext it deciphered, through its own descriptor.
TEST_F(Hostile, AMainFileSwappedAfterTheCheckIsNeverRead) {
  makeLoadFile(mainText(sections()));
  SQLite::Database holder = open();
  holder.exec("BEGIN IMMEDIATE");  // the run waits in its first module
  view.password = kPassword;
  view.accessCode = kCode;
  ended = -1;
  dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
  dialogs.fileAnswers.push_back(loadFile);
  controller->pb_download_Pressed();
  ASSERT_TRUE(controller->runInProgress());
  auto forged = sections();
  for (int m = 2; m < kCount; ++m) forged[m].body = "-- x\nINSERT INTO notes VALUES (99);\n";
  testing_support::writeAll(controller->state().f_main_file, mainText(forged));
  holder.exec("ROLLBACK");
  ASSERT_TRUE(testing_support::waitUntil([this] { return ended >= 0; }, 10000));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(open().execAndGet("SELECT count(*) FROM notes WHERE module = 99").getInt(), 0);
  EXPECT_EQ(expectSound(), kCount);
}

// A trigger on share_price that spoils a full-text table, made while the table it writes was a
// plain one. A block may no longer make it; one left in the database (by an older program's load)
// fires outside any sandbox when the next load's share prices are written. The program's
// connection keeps defensive mode and an untrusted schema for its whole life: that module fails,
// the table stays whole.
TEST_F(Hostile, ATriggerLeftByABlockCannotSpoilTheNextLoad) {
  const char* const spoil =
      "CREATE TABLE words_data (id INTEGER PRIMARY KEY, block BLOB);\n"
      "CREATE TRIGGER spoil AFTER INSERT ON share_price "
      "BEGIN UPDATE words_data SET block = x'00' WHERE id = 10; END;\n"
      "DROP TABLE words_data;\n"
      "CREATE VIRTUAL TABLE words USING fts5(w); INSERT INTO words VALUES ('kept');\n";
  auto first = sections();
  first[2].body += spoil;
  makeLoadFile(mainText(first));
  ASSERT_EQ(runLoad(), Outcome::Killed);
  EXPECT_EQ(controller->state().error_proc(), specified::errorPrefix(2) + "not authorized (23).");
  for (const int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
    int value = -1;
    sqlite3_db_config(connection->getHandle(), option, -1, &value);
    EXPECT_EQ(value, option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0) << option;
  }

  open().exec(spoil);
  makeLoadFile(mainText(sections()));
  EXPECT_EQ(runLoad(), Outcome::Killed);
  EXPECT_EQ(controller->state().error_proc(),
            specified::kPriceInsertPrefix + "table words_data may not be modified (1).");
  SQLite::Database db = open();
  EXPECT_NO_THROW(db.exec("INSERT INTO words (words) VALUES ('integrity-check')"));
  EXPECT_EQ(db.execAndGet("SELECT w FROM words").getString(), "kept");
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// marvolt-load given a load file kept inside DwnTemp, or in a folder of its own there: told so
// before anything is removed.
TEST_F(Hostile, ALoadFileInsideDwnTempIsKept) {
  const QString temp = folder + "/DwnTemp";
  for (const char* const where : {"DwnTemp/load.sql", "DwnTemp/sub/load.sql"}) {
    SCOPED_TRACE(where);
    const QString inside = folder + "/" + where;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(inside).path()));
    makeLoadFile(mainText(sections()));
    ASSERT_TRUE(QFile::rename(loadFile, inside));
    const ChildResult r = runLoader(folder, inside);
    EXPECT_EQ(r.exitCode, 1);
    const QStringList& why = specified::kInTempFolder;
    // Every line, the box's own included, ends in the platform's line end.
    EXPECT_TRUE(r.output.startsWith(testing_support::printed(
        specified::kFindLoadFile + "\n" +
        (QStringList{specified::kFailedTitle, ""} + why).join('\n') + "\n" + why.join('\n') +
        "\n\n" + specified::kSummaryFailed + "\n" + specified::kImportNotBegun + "\n")))
        << r.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(inside));
    ASSERT_TRUE(QDir(temp).removeRecursively());  // the next case finds no DwnTemp
  }
}

}  // namespace
}  // namespace reliability
