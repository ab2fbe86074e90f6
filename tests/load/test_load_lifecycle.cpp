// What happens around a running load: one load per Marvolt folder, the close question answered
// after the run ended, a stop after the last commit, and the ends that must never look like
// success or leave anything behind. The lock's failures that need a mount or POSIX accounts are in
// test_load_lifecycle_posix.cpp.
#include "load/load_controller.h"
#include "load/load_lock.h"

#include "load/lifecycle_fixture.h"
#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

using testing_support::lines;
using testing_support::MarvoltInstall;
using testing_support::waitUntil;

namespace {

using specified::kFinished;

}  // namespace

// Another copy loading into the folder: this load start touches nothing and says why; the
// start-up removal leaves that copy's DwnTemp alone.
TEST_F(Lifecycle, ALoadRunningElsewhereIsWaitedFor) {
  LoadLock other;
  ASSERT_EQ(other.take(install.folder), LoadLock::Result::Taken);
  ASSERT_TRUE(QDir().mkpath(install.folder + "/DwnTemp"));
  testing_support::writeAll(install.folder + "/DwnTemp/theirs", "in use");

  controller->removeLeftoverTemp();
  EXPECT_TRUE(QFileInfo::exists(install.folder + "/DwnTemp/theirs"));
  start();
  const QStringList& why = specified::kLoadRunning;
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kLoadRunningTitle, why)});
  EXPECT_EQ(view.status, lines(why));
  EXPECT_FALSE(controller->runInProgress());
  EXPECT_FALSE(connection);
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_EQ(testing_support::readAll(install.folder + "/DwnTemp/theirs"), "in use");

  // Once that copy is done, the load goes ahead, and its end lets the next one in.
  other.release();
  dialogs.messages.clear();
  ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(other.take(install.folder), LoadLock::Result::Taken);
}

// The run ends while the question is open and the user then says yes: the window closes at once,
// and nothing is kept for a later run.
TEST_F(Lifecycle, CloseAnsweredAfterTheRunEndedClosesAtOnce) {
  start();
  ASSERT_TRUE(controller->runInProgress());
  dialogs.whileOpen = [this] { ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000)); };
  dialogs.confirmAnswers = {true};
  int closes = 0;
  EXPECT_TRUE(controller->requestClose([&] { ++closes; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(view.status, kFinished);

  // A later load ends normally and fires no close of the earlier question.
  dialogs.whileOpen = nullptr;
  outcome = -1;
  ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(closes, 0);
}

// A stop that comes when every module has committed changes nothing: the run finished.
TEST_F(Lifecycle, AStopAfterTheLastCommitEndsAsFinished) {
  Task& task = controller->task_down();
  std::atomic<bool> imported{false};
  std::atomic<bool> stopAsked{false};
  const auto run = task.Run;
  task.Run = [&] {
    run();
    imported = true;
    // The stop arrives now, between the last commit and the end of the run.
    for (int i = 0; i < 500 && !stopAsked; ++i) std::this_thread::sleep_for(10ms);
  };
  start();
  ASSERT_TRUE(waitUntil([&] { return imported.load(); }, 10000));
  int ends = 0;
  controller->stopAndThen([&] { ++ends; });
  stopAsked = true;
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(view.status, kFinished);
  EXPECT_EQ(funds(), 1);
  EXPECT_EQ(ends, 1);
  // The user asked to end: no box holds that up.
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A stop while one statement does heavy work for every row interrupts it at once: the module rolls
// back and the run ends as a stop, told as every stop is.
TEST_F(Lifecycle, AStopInterruptsAStatementHeavyPerRow) {
  QByteArray plain = testing_support::fullMainFile();
  const QByteArray note = "INSERT INTO notes VALUES ('7');\n";
  plain.replace(note, note +
                          "WITH RECURSIVE c(n) AS (SELECT running() UNION ALL SELECT n + 1 "
                          "FROM c WHERE n < 100000) SELECT count(*) FROM c "
                          "WHERE length(hex(zeroblob(5000000 + n))) > n;\n");
  ASSERT_TRUE(install.pack(plain));
  std::atomic<bool> running{false};
  Task& task = controller->task_down();
  const auto run = task.Run;
  task.Run = [&] {
    sqlite3_create_function_v2(
        connection->getHandle(), "running", 0, SQLITE_UTF8, &running,
        [](sqlite3_context* context, int, sqlite3_value**) {
          static_cast<std::atomic<bool>*>(sqlite3_user_data(context))->store(true);
          sqlite3_result_int(context, 1);
        },
        nullptr, nullptr, nullptr);
    run();
  };
  start();
  ASSERT_TRUE(waitUntil([&] { return running.load(); }, 10000));
  int ends = 0;
  controller->stopAndThen([&] { ++ends; });
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 5000)) << "the statement ran on";
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(view.status, specified::kStoppedRolledBack);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(install.notes(), (QStringList{"3", "4", "5", "6"}));
}

// The load start's long steps (deciphering, format 2's key, waiting for the database) run off the
// window's thread: the window's events are answered meanwhile, with the busy bar shown, and a
// close asked then ends the load start before any run.
TEST_F(Lifecycle, TheWindowIsAnsweredDuringTheLoadStartsLongSteps) {
  const QString& stopped = specified::kStoppedNothingWritten;
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close);
    bool starting = false;
    bool answered = false;
    bool busyMeanwhile = false;
    int ends = 0;
    // Waiting when the load start begins: answered only if the load start lets events run.
    QTimer::singleShot(0, [&] {
      answered = starting;
      busyMeanwhile = view.busy;
      if (close && starting) controller->stopAndThen([&] { ++ends; });
    });
    starting = true;
    start();
    starting = false;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(view.busy && !controller->runInProgress());
    if (close) {
      EXPECT_EQ(ends, 1);
      EXPECT_FALSE(controller->runInProgress());
      EXPECT_EQ(view.status, stopped);
      EXPECT_TRUE(QFileInfo::exists(install.loadFile));
      EXPECT_EQ(funds(), 0);
    } else {
      ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }));
      EXPECT_EQ(outcome, 1);
    }
  }
}

// A stop asked during the load start (a signal while the load file is deciphered, say) ends it at
// its next pause, before any run: nothing stored, the load file kept, DwnTemp and the lock gone,
// and only then the end that was asked for.
TEST_F(Lifecycle, AStopDuringTheLoadStartEndsItBeforeTheRun) {
  const QString& stopped = specified::kStoppedNothingWritten;
  // The pauses: after the Marvolt folder, after the load file, after deciphering, after the
  // connection. A journal entry exists from the load file on.
  for (int pause = 1; pause <= 4; ++pause) {
    SCOPED_TRACE(pause);
    int polls = 0;
    int ends = 0;
    controller->setStopPoll([&] {
      if (++polls != pause) return;
      controller->stopAndThen([&] {
        ++ends;
        EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
        LoadLock probe;
        EXPECT_EQ(probe.take(install.folder), LoadLock::Result::Taken);
      });
    });
    dialogs.messages.clear();
    start();
    EXPECT_EQ(polls, pause);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_EQ(outcome, -1);
    EXPECT_EQ(view.status, stopped);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(controller->state().main_file);
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    EXPECT_EQ(funds(), 0);
    if (pause >= 2)
      EXPECT_TRUE(controller->lastRunSummary().startsWith(specified::kSummaryStopped + "\n" +
                                                          specified::kImportNotBegun + "\n" +
                                                          specified::kSummaryTime))
          << controller->lastRunSummary().toStdString();
    else
      EXPECT_EQ(controller->lastRunSummary(), QString());
  }
  // A load start after it goes ahead as usual.
  controller->setStopPoll(nullptr);
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(funds(), 1);
}

// One take, one release: a second release would mean that two owners thought the lock theirs. A
// lock never taken has nothing to let go.
TEST_F(Lifecycle, ALoadLockReleasedTwiceIsReported) {
  LoadLock idle;
  idle.release();
  LoadLock lock;
  ASSERT_EQ(lock.take(install.folder), LoadLock::Result::Taken);
  lock.release();
  EXPECT_FALSE(QFileInfo::exists(LoadLock::lockFilePath(install.folder)));
  testing_support::expectBrokenInvariant([&lock] { lock.release(); },
                                         "a load lock is released once");
  // Taken again, it is released again.
  ASSERT_EQ(lock.take(install.folder), LoadLock::Result::Taken);
  lock.release();
}

// A run that never got its connection is a failure with a message, never a success.
TEST_F(Lifecycle, ARunWithoutAConnectionFails) {
  ASSERT_TRUE(controller->task_down().Start());
  ASSERT_TRUE(waitUntil([this] { return !controller->task_down().IsRunning(); }, 5000));
  QCoreApplication::processEvents();
  const QString& why = specified::kNoConnection;
  EXPECT_EQ(controller->state().error_proc(), why);
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kRunFailedTitle, {why})});
}

// Every early end after DwnTemp was made leaves neither plaintext nor an empty DwnTemp, and the
// order of the checks holds: a wrong access code is told even without a database.
// A stop that comes while the load file is deciphered is the load start's end even when the
// deciphering or the header check then fails: told as a stop, never as that failure.
TEST_F(Lifecycle, AStopDuringDecipheringIsToldAsAStop) {
  view.accessCode = "ZZ99ZZ";  // the header check fails after deciphering
  int polls = 0;
  // The first two pauses come before deciphering; a signal delivered at the next one came during
  // it.
  controller->setStopPoll([&] {
    if (++polls == 3) controller->stopAndThen([] {});
  });
  start();
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(view.status, specified::kStoppedNothingWritten);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(controller->lastRunSummary().startsWith(specified::kSummaryStopped + "\n" +
                                                      specified::kImportNotBegun + "\n" +
                                                      specified::kSummaryTime))
      << controller->lastRunSummary().toStdString();
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
}

// A load killed after its changes spilled into the database leaves a hot journal. The check,
// which may not write, says so; a load plays it back and goes on.
TEST_F(Lifecycle, AHotJournalIsToldByTheCheckAndRecoveredByALoad) {
  const QString copy = tmp.filePath("copy");
  ASSERT_TRUE(QDir().mkpath(copy + "/db"));
  {
    SQLite::Database db(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA cache_size = 1");
    db.exec("BEGIN");
    // Enough to spill changed pages into the file before the commit.
    db.exec(
        "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < 2000) INSERT INTO filler SELECT randomblob(200) FROM n");
    // The files as a kill at this moment leaves them.
    ASSERT_TRUE(QFile::copy(install.dbPath, copy + "/db/dbmarvolt.sqlite"));
    ASSERT_TRUE(QFile::copy(install.dbPath + "-journal", copy + "/db/dbmarvolt.sqlite-journal"));
    db.exec("ROLLBACK");
  }
  controller->setMarvoltFolderOverride(copy);
  dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
  dialogs.fileAnswers.push_back(install.loadFile);
  controller->checkLoadFile();
  const QString journal = QDir::toNativeSeparators(copy + "/db/dbmarvolt.sqlite-journal");
  EXPECT_EQ(dialogs.messages,
            QStringList{lines(
                {"База данных ждет восстановления", "",
                 "Прошлая загрузка была прервана, и база данных ждет восстановления из журнала "
                 "изменений (" +
                     journal + "). Проверка ничего не записывает и поэтому не может его выполнить.",
                 "Запустите загрузку или откройте программу Marvolt: база данных будет "
                 "восстановлена. После этого проверку можно повторить."})});
  dialogs.messages.clear();
  start();
  ASSERT_TRUE(testing_support::waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  connection.reset();
  SQLite::Database db((copy + "/db/dbmarvolt.sqlite").toStdString());
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'filler'").getInt(), 0);
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

TEST_F(Lifecycle, EarlyEndsLeaveNothingBehind) {
  const QString connectionBox =
      specified::box(specified::kConnectFailedTitle, {specified::kConnectFailed});
  const QString noDbFolderBox =
      specified::box(specified::kNoDatabaseTitle, {specified::kNoDatabase});
  struct Case {
    const char* name;
    std::function<void(Lifecycle&)> arrange;
    QString firstLineOfBox;  // or the whole box when it has no variable part
  };
  const Case cases[] = {
      // The database is looked for first, before the lock, DwnTemp and the load file's checks.
      {"no database, and a wrong access code",
       [](Lifecycle& t) {
         QFile::remove(t.install.dbPath);
         t.view.accessCode = "ZZ99ZZ";
       },
       specified::box(specified::kDbNotFoundTitle, {specified::kDbNotConnected})},
      {"wrong access code", [](Lifecycle& t) { t.view.accessCode = "ZZ99ZZ"; },
       specified::kWrongInputTitle},
      {"load file unreadable", [](Lifecycle& t) { QFile::remove(t.install.loadFile); },
       specified::kFailedTitle},
      {"db is a file",
       [](Lifecycle& t) {
         QDir(t.install.folder + "/db").removeRecursively();
         testing_support::writeAll(t.install.folder + "/db", "not a folder");
       },
       noDbFolderBox},
      {"not a database",
       [](Lifecycle& t) { testing_support::writeAll(t.install.dbPath, "text, not a database"); },
       connectionBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lifecycle& t = *this;
    QDir(install.folder + "/DwnTemp").removeRecursively();
    c.arrange(t);
    dialogs.messages.clear();
    start();
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString box = dialogs.messages[0];
    if (c.firstLineOfBox.contains(specified::kEol)) {
      EXPECT_EQ(box, c.firstLineOfBox);
    } else {
      EXPECT_EQ(box.section(specified::kEol, 0, 0), c.firstLineOfBox);
    }
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_FALSE(controller->state().main_file);
    EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
    {
      // The lock went with the load start.
      LoadLock probe;
      EXPECT_EQ(probe.take(install.folder), LoadLock::Result::Taken);
    }
    // Nor is the load file's folder held open (it may be on a disk the user wants to take out).
    const QString mail = QFileInfo(QFileInfo(install.loadFile).path()).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir("/proc/self/fd")
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
      EXPECT_NE(fd.symLinkTarget(), mail);
    view.accessCode = MarvoltInstall::kCode;
    QDir(tmp.filePath("root")).removeRecursively();
    ASSERT_TRUE(install.create(tmp.path()));
  }
}

TEST(RunFailureText, EveryKindOfErrorHasAMessage) {
  const QString& unexpected = specified::kUnexpectedPrefix;
  struct Case {
    std::exception_ptr error;
    QString text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk on fire")), unexpected + "disk on fire"},
      {std::make_exception_ptr(std::runtime_error("")), unexpected + specified::kUnknownError},
      {std::make_exception_ptr(42), unexpected + specified::kUnknownError},
      {std::make_exception_ptr(std::bad_alloc()), specified::kOutOfMemory},
  };
  for (const Case& c : cases) EXPECT_EQ(runFailureText(c.error), c.text);
}

// The end of a run removes nothing by a path someone else can change. DwnTemp swapped for a link
// to a folder of the user's own, holding a file under the main file's name, just as DwnTemp goes:
// that file stays, and the load ends as it would.
TEST_F(Lifecycle, NothingIsRemovedThroughADwnTempSwappedForALink) {
  const QString keep = tmp.filePath("keep");
  ASSERT_TRUE(QDir().mkpath(keep));
  testing_support::writeAll(keep + "/load.sql", "the user's own");
  const QString temp = install.folder + "/DwnTemp";
  controller->setTempRemover([&](const TreeEntry& entry) {
    const int error = removeEntry(entry);
    if (error == 0 && entry.path() == temp) {
      EXPECT_TRUE(QFile::link(keep, temp));
    }
    return error;
  });
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(testing_support::readAll(keep + "/load.sql"), "the user's own");
  EXPECT_EQ(dialogs.messages, QStringList{lines({specified::kFinishedTitle, "", kFinished})});
  EXPECT_FALSE(QFileInfo::exists(install.loadFile));
}

// The load file goes only while its name still names the file that was deciphered, found through
// the folder it was picked in. What stands in for it at the end stays, and nobody is told: it is
// not the file this load used up.
TEST_F(Lifecycle, OnlyTheDecipheredLoadFileIsRemoved) {
  const QString mail = QFileInfo(install.loadFile).path();
  const QString elsewhere = tmp.filePath("elsewhere");
  struct Case {
    const char* name;
    QString standIn;  // what is under the load file's name at the end, and stays
    QString used;     // where the deciphered file is then
    bool usedGoes;    // removed through the folder it was picked in
    std::function<void()> swap;
  };
  const Case cases[] = {
      {"another file under its name", install.loadFile, install.loadFile + ".moved", false,
       [&] {
         ASSERT_TRUE(QFile::rename(install.loadFile, install.loadFile + ".moved"));
         testing_support::writeAll(install.loadFile, "someone else's");
       }},
      {"its folder swapped for a link", elsewhere + "/load.sql", mail + ".moved/load.sql", true,
       [&] {
         ASSERT_TRUE(QDir().mkpath(elsewhere));
         testing_support::writeAll(elsewhere + "/load.sql", "someone else's");
         ASSERT_TRUE(QDir().rename(mail, mail + ".moved"));
         ASSERT_TRUE(QFile::link(elsewhere, mail));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome = -1;
    dialogs.messages.clear();
    SQLite::Database holder(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");  // the run waits in its first module
    start();
    ASSERT_TRUE(controller->runInProgress());
    c.swap();
    holder.exec("ROLLBACK");
    ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(testing_support::readAll(c.standIn), "someone else's");
    EXPECT_EQ(QFileInfo::exists(c.used), !c.usedGoes);
    EXPECT_EQ(dialogs.messages, QStringList{lines({specified::kFinishedTitle, "", kFinished})});
    // Back as it was for the next case.
    QFile::remove(mail);
    QDir(mail + ".moved").removeRecursively();
    QDir(mail).removeRecursively();
    QFile::remove(install.loadFile + ".moved");
    ASSERT_TRUE(QDir().mkpath(mail));
    ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  }
}

// The lock is held until DwnTemp is gone: a second copy cannot start while this run still removes.
TEST_F(Lifecycle, TheLockOutlastsTheRemovalOfDwnTemp) {
  int calls = 0;
  controller->setTempRemover([&](const TreeEntry& entry) {
    if (calls++ == 0) {
      LoadLock probe;
      EXPECT_EQ(probe.take(install.folder), LoadLock::Result::Held);
    }
    return removeEntry(entry);
  });
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_GT(calls, 0);
  LoadLock after;
  EXPECT_EQ(after.take(install.folder), LoadLock::Result::Taken);
}
