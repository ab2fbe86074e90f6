// Faults of the database, the disk and the process: a load that meets them stops with a clear
// message, leaves the database intact with whole modules only, and leaves no plaintext behind.
// Those that need POSIX modes and owners, or another account, are in test_faults_posix.cpp.
#include "reliability/reliability_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

namespace reliability {
namespace {

using testing_support::DiskFault;
using testing_support::FaultyVfsAsDefault;
using testing_support::gDiskFault;

class Faults : public LoadFixture {};

// Every write, sync, read or lock of a whole load failed in turn: as an I/O error
// once, as a full disk that stays full, as a read that the file's early end cuts short, as a lock
// another process holds for a moment.
TEST_F(Faults, DiskErrorsInTheMiddleOfModules) {
  const struct Mode {
    const char* name;
    DiskFault::Op op;
    int code;
    bool persistent;
    int least;  // calls a clean load makes at the fewest: every module writes and syncs
  } modes[] = {
      {"write I/O error", DiskFault::Write, SQLITE_IOERR_WRITE, false, 14},
      {"disk full", DiskFault::Write, SQLITE_FULL, true, 14},
      {"sync I/O error", DiskFault::Sync, SQLITE_IOERR_FSYNC, false, 14},
      {"read I/O error", DiskFault::Read, SQLITE_IOERR_READ, false, 1},
      {"short read", DiskFault::ShortRead, SQLITE_IOERR_SHORT_READ, false, 1},
      {"lock I/O error", DiskFault::Lock, SQLITE_IOERR_LOCK, false, 1},
      {"lock held a moment", DiskFault::Lock, SQLITE_BUSY, false, 1},
  };
  makeLoadFile(mainText(sections()));
  int tried = 0, survived = 0, finished = 0;
  for (const Mode& mode : modes) {
    // How many calls a clean load makes.
    int total = 0;
    {
      resetDatabase();
      FaultyVfsAsDefault vfs;
      gDiskFault.arm(mode.op, SQLITE_OK, 1 << 30);
      makeLoadFile(mainText(sections()));
      ASSERT_EQ(runLoad(), Outcome::Finished);
      gDiskFault.armed = false;
      total = gDiskFault.calls;
      connection.reset();
    }
    ASSERT_GE(total, mode.least) << mode.name;
    for (int n = 1; n <= total; ++n) {
      SCOPED_TRACE(testing::Message() << mode.name << ", call " << n << " of " << total);
      resetDatabase();
      makeLoadFile(mainText(sections()));
      Outcome outcome;
      {
        FaultyVfsAsDefault vfs;
        gDiskFault.arm(mode.op, mode.code, n, mode.persistent);
        outcome = runLoad();
        gDiskFault.armed = false;
        connection.reset();  // the program ends; the next one opens the database anew
      }
      ++tried;
      EXPECT_GE(gDiskFault.injected, 1);
      const int stored = expectSound();
      if (outcome == Outcome::Finished) {
        // A failed sync of the journal that SQLite can do without, a lock that came free.
        EXPECT_EQ(stored, kCount);
        ++finished;
        continue;
      }
      if (outcome == Outcome::NoRun) {
        // The fault came while the load start read the database: told, nothing written.
        EXPECT_EQ(stored, 0);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(
            dialogs.messages[0].startsWith(specified::kConnectFailedTitle + specified::kEol))
            << dialogs.messages[0].toStdString();
        ++survived;
        continue;
      }
      ASSERT_EQ(outcome, Outcome::Killed);
      EXPECT_LT(stored, kCount);
      expectToldFailure();
      const QString why = controller->state().error_proc();
      EXPECT_TRUE(why.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))))
          << why.toStdString();
      ++survived;
    }
  }
  RecordProperty("faults", tried);
  RecordProperty("failed_cleanly", survived);
  RecordProperty("finished_anyway", finished);
  std::printf("disk faults injected: %d, load stopped cleanly: %d, load finished anyway: %d\n",
              tried, survived, finished);
}

// A journal left by a writer that died makes SQLite ask whether another connection still holds
// the database before it rolls the journal back; that question failing stops the load before it
// writes, with the reason told, and the next load rolls the journal back and goes through.
TEST_F(Faults, LockCheckFailingOverALeftJournal) {
  const QString journal = dbPath + "-journal";
  {
    SQLite::Database writer = open();
    writer.exec("BEGIN; INSERT INTO notes VALUES (99);");
    ASSERT_TRUE(QFile::copy(journal, journal + ".left"));
    writer.exec("ROLLBACK");
  }
  ASSERT_TRUE(QFile::rename(journal + ".left", journal));
  makeLoadFile(mainText(sections()));
  {
    FaultyVfsAsDefault vfs;
    gDiskFault.arm(DiskFault::CheckReservedLock, SQLITE_IOERR_CHECKRESERVEDLOCK, 1);
    const Outcome outcome = runLoad();
    EXPECT_EQ(gDiskFault.injected, 1);
    ASSERT_NE(outcome, Outcome::Finished);
    if (outcome == Outcome::NoRun) {
      ASSERT_EQ(dialogs.messages.size(), 1);
      EXPECT_TRUE(dialogs.messages[0].startsWith(specified::kConnectFailedTitle + specified::kEol))
          << dialogs.messages[0].toStdString();
    } else {
      expectToldFailure();
    }
    connection.reset();
  }
  EXPECT_EQ(expectSound(), 0);
  makeLoadFile(mainText(sections()));
  EXPECT_EQ(runLoad(), Outcome::Finished);
  EXPECT_EQ(expectSound(), kCount);
}

TEST_F(Faults, DatabaseHeldByAnotherConnection) {
  makeLoadFile(mainText(sections()));
  controller->setBusyTimeoutMs(150);
  {
    SQLite::Database holder = open();
    holder.exec("BEGIN IMMEDIATE");  // a writer: reading still works
    EXPECT_EQ(runLoad(), Outcome::Killed);
    EXPECT_EQ(controller->state().error_proc(),
              specified::errorPrefix(0) + "database is locked (5).");
    expectToldFailure();
  }
  EXPECT_EQ(expectSound(), 0);

  makeLoadFile(mainText(sections()));
  {
    SQLite::Database holder = open();
    holder.exec("BEGIN EXCLUSIVE");  // not even the schema can be read
    EXPECT_EQ(runLoad(), Outcome::NoRun);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(specified::kConnectFailedTitle + specified::kEol));
  }
  EXPECT_EQ(expectSound(), 0);

  // Held for less than the busy timeout: the load waits and then goes through.
  makeLoadFile(mainText(sections()));
  controller->setBusyTimeoutMs(5000);
  SQLite::Database holder = open();
  holder.exec("BEGIN IMMEDIATE");
  QTimer::singleShot(100, [&] { holder.exec("ROLLBACK"); });
  EXPECT_EQ(runLoad(), Outcome::Finished);
  EXPECT_EQ(expectSound(), kCount);
}

TEST_F(Faults, NotADatabase) {
  const struct {
    const char* name;
    QByteArray content;
    Outcome outcome;
  } cases[] = {
      {"text", QByteArray(4096, 'x'), Outcome::NoRun},
      {"a damaged header", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f'),
       Outcome::NoRun},
      // An empty file is an empty database to SQLite: the first module finds no table.
      {"empty", {}, Outcome::Killed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connection.reset();
    testing_support::writeAll(dbPath, c.content);
    makeLoadFile(mainText(sections()));
    EXPECT_EQ(runLoad(), c.outcome);
    ASSERT_EQ(dialogs.messages.size(), 1);
    if (c.outcome == Outcome::NoRun)
      EXPECT_TRUE(dialogs.messages[0].startsWith(specified::kConnectFailedTitle + specified::kEol));
    else
      EXPECT_EQ(controller->state().error_proc(), specified::kFundCheckFailed);
    connection.reset();
    EXPECT_EQ(testing_support::readAll(dbPath), c.content);
    expectNoPlaintext();
  }
}

TEST_F(Faults, DwnTempAlreadyHoldingFilesAndLinks) {
  const QString temp = folder + "/DwnTemp";
  const QString outside = tmp.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
  ASSERT_TRUE(QDir().mkpath(temp + "/sub"));
  // This user's own DwnTemp, as the program makes it: used as it is.
  ASSERT_TRUE(QFile::setPermissions(
      temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  testing_support::writeAll(outside + "/inner/keep.txt", "outside");
  testing_support::writeAll(outside + "/victim.txt", "victim");
  testing_support::writeAll(temp + "/other.txt", "other");
  testing_support::writeAll(temp + "/sub/nested.txt", "nested");
  ASSERT_TRUE(QFile::link(outside, temp + "/dirlink"));
  ASSERT_TRUE(QFile::link(outside + "/victim.txt", temp + "/filelink"));
  // A link under the main file's own name: deciphering must not write through it.
  ASSERT_TRUE(QFile::link(outside + "/victim.txt", temp + "/load.sql"));
  makeLoadFile(mainText(sections()));

  dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
  dialogs.fileAnswers.push_back(loadFile);
  view.password = kPassword;
  view.accessCode = kCode;
  controller->pb_download_Pressed();
  ASSERT_TRUE(controller->runInProgress());
  // Until the run's end the other files stay where they are.
  EXPECT_EQ(testing_support::readAll(temp + "/other.txt"), "other");
  EXPECT_EQ(testing_support::readAll(temp + "/sub/nested.txt"), "nested");
  EXPECT_FALSE(QFileInfo(temp + "/load.sql").isSymLink());
  ASSERT_TRUE(testing_support::waitUntil([this] { return ended >= 0; }));
  EXPECT_EQ(ended, 1);

  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(testing_support::readAll(outside + "/inner/keep.txt"), "outside");
  EXPECT_EQ(testing_support::readAll(outside + "/victim.txt"), "victim");
  EXPECT_EQ(expectSound(), kCount);
}

// --- Child processes: marvolt-load as the user runs it. ----------------------------------------

// SIGKILL while a long SQL block is being written, with pages already spilled into the database
// file; then the next start of marvolt-load.
TEST_F(Faults, KilledInTheMiddleOfAModule) {
  auto list = sections();
  list[4].body =
      "-- not run\nINSERT INTO notes VALUES (5);\n"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000000) "
      "INSERT INTO big SELECT x FROM c;\nINSERT INTO notes VALUES (5);\n";
  makeLoadFile(mainText(list));
  const qint64 sizeBefore = QFileInfo(dbPath).size();

  QProcess p;
  testing_support::startWithoutConsole(p, QStringLiteral(MARVOLT_LOAD_EXE),
                                       {"--marvolt-folder", folder, loadFile});
  ASSERT_TRUE(p.waitForStarted());
  p.write((kPassword + "\n" + kCode + "\n").toUtf8());
  p.closeWriteChannel();
  QByteArray out;
  const QString journal = dbPath + "-journal";
  // Under way: its status shown, its journal there, and the database file itself changed.
  const bool underway = testing_support::waitUntil(
      [&] {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
        return out.contains("5/12 ") && QFileInfo::exists(journal) &&
               QFileInfo(dbPath).size() > sizeBefore + (1 << 20);
      },
      15000);
  p.kill();  // SIGKILL
  p.waitForFinished();
  ASSERT_TRUE(underway) << out.toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  ASSERT_TRUE(QFileInfo::exists(journal));  // a hot journal: SQLite rolls it back on next open

  // The plaintext never had a name: the system freed it with the process.
  EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp/load.sql"));
  EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
  // The next start (here with a code that does not fit, so that it reads nothing from the
  // database) takes over the dead process's lock and removes what is left of DwnTemp.
  const ChildResult next = runLoader(folder, loadFile, -1, "ZZ99ZZ");
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_TRUE(next.output.contains(specified::kWrongInputTitle)) << next.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));

  EXPECT_EQ(expectSound(), 4);
  EXPECT_EQ(open().execAndGet("SELECT count(*) FROM big").getInt(), 0);
}

}  // namespace
}  // namespace reliability
