// Restore points: the copy every load takes before it writes, and the restore from one, through
// the same controller as the window and marvolt-load.
#include "lifecycle_fixture.h"
#include "restore_fixture.h"

#include "import/restore_points.h"
#include "load/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using restore_testing::dbFolderOf;
using restore_testing::dump;
using restore_testing::pointNames;
using testing_support::lines;
using testing_support::waitUntil;

namespace {

QString whenOf(const QString& dbPath, const QString& name) {
  for (const auto& point : restore_points::list(dbFolderOf(dbPath)))
    if (point.name == name) return point.taken.toString("dd.MM.yyyy HH:mm:ss");
  return {};
}

QString restoreBox(const QString& body) {
  return lines({QStringLiteral("Восстановление базы данных"), QString(), body});
}

}  // namespace

class RestorePoints : public Lifecycle {
 public:
  // A whole load of the full main file failing at `failAt` (0: none); its outcome.
  int load(int failAt) {
    outcome = -1;
    if (!install.pack(testing_support::fullMainFile(failAt))) return -1;
    start();
    if (!waitUntil([this] { return outcome >= 0; }, 10000)) return -1;
    return outcome;
  }
};

// A load, then a restore from the point it took: the database is exactly as it was before the
// load, whether the load finished or failed after four modules had committed.
TEST_F(RestorePoints, ARestoreUndoesTheLoad) {
  struct Case {
    const char* what;
    int failAt;
    int outcome;
    QString after;  // what the list says of the load that followed
  };
  const Case cases[] = {
      {"a finished load", 0, 1, QStringLiteral("загрузка после нее завершена")},
      {"a load failing at module 5", 5, 0, QStringLiteral("загрузка после нее не удалась")},
  };
  const QString journalPath = tmp.filePath("journal.log");
  controller->setJournalPath(journalPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(restore_points::folderPath(dbFolderOf(install.dbPath))).removeRecursively());
    const QStringList before = dump(install.dbPath);
    ASSERT_EQ(load(c.failAt), c.outcome);
    EXPECT_NE(dump(install.dbPath), before);
    const QStringList points = pointNames(install.dbPath);
    ASSERT_EQ(points.size(), 1);
    const QString taken = points.first();
    EXPECT_TRUE(controller->lastRunSummary().contains(
        QStringLiteral("\n  Точка восстановления: %1.\n").arg(taken)))
        << controller->lastRunSummary().toStdString();

    connection.reset();  // as the window's own connection ends with its run's use
    dialogs.messages.clear();
    dialogs.restorePointLists.clear();
    dialogs.restorePointAnswers.push_back(0);
    dialogs.confirmAnswers.push_back(true);
    const QString when = whenOf(install.dbPath, taken);
    EXPECT_TRUE(controller->restoreDatabase());
    ASSERT_EQ(dialogs.restorePointLists.size(), 1u);
    EXPECT_EQ(dialogs.restorePointLists[0].first(), when + QStringLiteral(" — ") + c.after);
    EXPECT_EQ(dialogs.confirmations.last(),
              lines({QStringLiteral("Восстановить базу данных на %1?").arg(when),
                     QStringLiteral("Будут потеряны все изменения, сделанные в базе данных после "
                                    "этого момента: и данные всех последующих загрузок, и все, "
                                    "что вы сами изменили в программе Marvolt."),
                     QStringLiteral("Текущая база данных перед восстановлением будет сохранена "
                                    "как новая точка восстановления, так что восстановление тоже "
                                    "можно будет отменить.")}));
    EXPECT_EQ(dump(install.dbPath), before);
    const QStringList after = pointNames(install.dbPath);
    ASSERT_EQ(after.size(), 2);
    const QString saved = after.first();
    EXPECT_EQ(dialogs.messages,
              QStringList{restoreBox(
                  QStringLiteral("База данных восстановлена на %1. Прежняя база данных сохранена "
                                 "как точка восстановления %2.")
                      .arg(when, saved))});
    // Support's record of it: the journal's last entry, after its time and program.
    const QString journal = QString::fromUtf8(testing_support::readAll(journalPath));
    const QString entry = journal.mid(journal.lastIndexOf("===== "));
    EXPECT_EQ(entry.mid(entry.indexOf('\n') + 1),
              QStringLiteral("Восстановление базы данных из точки восстановления: %1\n"
                             "Папка Marvolt: %2\nСохранена точка восстановления: %3\n"
                             "Итог восстановления: выполнено\nСообщение: База данных "
                             "восстановлена на %4. Прежняя база данных сохранена как точка "
                             "восстановления %3.\n\n")
                  .arg(taken, QDir::toNativeSeparators(install.folder), saved, when));
    // The point the restore saved is listed as such, and undoes the restore.
    EXPECT_EQ(controller->restoreDatabase(saved), true);
    EXPECT_NE(dump(install.dbPath), before);
    EXPECT_TRUE(controller->restoreDatabase(taken));
    EXPECT_EQ(dump(install.dbPath), before);
  }
}

// What the restore refuses leaves the database and the restore points as they were.
TEST_F(RestorePoints, ARefusedRestoreChangesNothing) {
  ASSERT_EQ(load(0), 1);
  connection.reset();
  const QString taken = pointNames(install.dbPath).first();
  const QString when = whenOf(install.dbPath, taken);
  const QString pointFile = restore_points::folderPath(dbFolderOf(install.dbPath)) + "/" + taken;
  std::unique_ptr<SQLite::Database> other;
  std::unique_ptr<LoadLock> lock;
  struct Case {
    const char* what;
    QString name;
    std::function<void()> arrange;
    QString why;
  };
  const QString refused = QStringLiteral("Восстановление не выполнено, база данных не изменена. ");
  const Case cases[] = {
      {"another program holds the database", taken,
       [&] {
         other = std::make_unique<SQLite::Database>(install.dbPath.toStdString(),
                                                    SQLite::OPEN_READWRITE);
         other->exec("BEGIN IMMEDIATE");
       },
       refused + "База данных занята другой программой: вероятно, открыта программа Marvolt. "
                 "Закройте ее и повторите восстановление."},
      {"a load is running", taken,
       [&] {
         lock = std::make_unique<LoadLock>();
         ASSERT_EQ(lock->take(install.folder), LoadLock::Result::Taken);
       },
       refused + "Сейчас идет загрузка данных в эту папку Marvolt. Дождитесь ее окончания и "
                 "повторите восстановление."},
      {"a path for a name", "../dbmarvolt.sqlite", [] {},
       refused + "Точек восстановления нет. Их сохраняет каждая загрузка данных перед тем, как "
                 "начать запись в базу данных."},
      {"a damaged restore point", taken,
       [&] {
         QFile file(pointFile);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.seek(100);
         file.write(QByteArray(8192, 'x'));
       },
       refused + QStringLiteral("Точка восстановления %1 повреждена. Выберите другую точку "
                                "восстановления.")
                     .arg(when)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const QStringList before = dump(install.dbPath);
    const QStringList points = pointNames(install.dbPath);
    dialogs.messages.clear();
    controller->setBusyTimeoutMs(100);
    EXPECT_FALSE(controller->restoreDatabase(c.name));
    EXPECT_EQ(dialogs.messages, QStringList{c.why});
    other.reset();
    lock.reset();
    EXPECT_EQ(dump(install.dbPath), before);
    EXPECT_EQ(pointNames(install.dbPath), points);
  }
}

// The window's questions answered no: nothing happens.
TEST_F(RestorePoints, TheWindowsQuestionsDeclined) {
  dialogs.messages.clear();
  EXPECT_FALSE(controller->restoreDatabase());
  EXPECT_EQ(dialogs.messages,
            QStringList{restoreBox("Точек восстановления нет. Их сохраняет каждая загрузка данных "
                                   "перед тем, как начать запись в базу данных.")});
  ASSERT_EQ(load(0), 1);
  connection.reset();
  const QStringList before = dump(install.dbPath);
  const QStringList points = pointNames(install.dbPath);
  dialogs.messages.clear();
  dialogs.restorePointAnswers = {-1, 0};
  dialogs.confirmAnswers = {false};
  EXPECT_FALSE(controller->restoreDatabase());  // the list cancelled
  EXPECT_FALSE(controller->restoreDatabase());  // the confirmation declined
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(dump(install.dbPath), before);
  EXPECT_EQ(pointNames(install.dbPath), points);
}

// A restore runs off the window's thread with the busy bar; a close asked meanwhile asks nothing
// and waits for its end. (Another program holds the database, so the restore waits for it.)
TEST_F(RestorePoints, ACloseDuringARestoreWaitsForIt) {
  ASSERT_EQ(load(0), 1);
  connection.reset();
  SQLite::Database other(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  controller->setBusyTimeoutMs(300);
  dialogs.messages.clear();
  dialogs.confirmations.clear();
  dialogs.restorePointAnswers = {0};
  dialogs.confirmAnswers = {true};
  view.statusHistory.clear();
  bool closeAnswer = true;
  bool busyMeanwhile = false;
  bool controlsMeanwhile = true;
  int closed = 0;
  QTimer::singleShot(0, [&] {
    busyMeanwhile = view.busy;
    controlsMeanwhile = view.controlsEnabled;
    closeAnswer = controller->requestClose([&] { ++closed; });
  });
  EXPECT_FALSE(controller->restoreDatabase());
  EXPECT_FALSE(closeAnswer);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_FALSE(controlsMeanwhile);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialogs.confirmations.size(), 1);  // the restore's own, no close question
  const QString told = QStringLiteral(
      "Восстановление не выполнено, база данных не изменена. База данных занята "
      "другой программой: вероятно, открыта программа Marvolt. Закройте ее и "
      "повторите восстановление.");
  EXPECT_EQ(view.statusHistory,
            (QStringList{QStringLiteral("Восстанавливается база данных..."),
                         QStringLiteral("Восстановление не выполнено, база данных не изменена.")}));
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.controlsEnabled);
  EXPECT_EQ(dialogs.messages, QStringList{restoreBox(told)});
}

// A stop asked while the copy is written ends the run there: nothing written, the load file kept,
// no restore point and nothing of the copy left.
TEST_F(RestorePoints, AStopDuringTheCopyEndsTheRunBeforeItWrites) {
  {
    // Some 24 MB more: the copy takes several steps, and the stop comes during them.
    SQLite::Database db(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("CREATE TABLE ballast(x)");
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
        "INSERT INTO ballast SELECT zeroblob(1000000) FROM n");
  }
  class StoppingView : public testing_support::FakeView {
   public:
    std::function<void(const QString&)> onStatus;
    void setStatusText(const QString& text) override {
      FakeView::setStatusText(text);
      if (onStatus) onStatus(text);
    }
  };
  StoppingView stopping;
  stopping.password = view.password;
  stopping.accessCode = view.accessCode;
  controller = std::make_unique<LoadController>(dialogs, stopping, connection, install.volume0);
  controller->runEnded = [this](bool finished) { outcome = finished ? 1 : 0; };
  int ends = 0;
  stopping.onStatus = [&](const QString& text) {
    if (text == QStringLiteral("Сохраняется точка восстановления базы данных...") && ends == 0)
      controller->stopAndThen([&] { ++ends; });
  };
  const QStringList before = dump(install.dbPath);
  EXPECT_EQ(load(0), 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(dump(install.dbPath), before);
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_TRUE(pointNames(install.dbPath).isEmpty());
  EXPECT_EQ(QDir(restore_points::folderPath(dbFolderOf(install.dbPath)))
                .entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{});
  EXPECT_FALSE(controller->lastRunSummary().contains("Точка восстановления"));
}

// The newest three stay; an older one goes only once the new one is complete, and what a copy
// that never finished left is neither listed nor kept.
TEST(RestorePointCopies, TheNewestThreeAreKept) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dbPath = tmp.filePath("dbmarvolt.sqlite");
  SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("CREATE TABLE t(x)");
  QStringList taken;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    db.exec("INSERT INTO t VALUES (" + std::to_string(i) + ")");
    if (i == 3) {
      // A kill during a copy leaves its partial file behind.
      testing_support::writeAll(restore_points::folderPath(tmp.path()) + "/.partial-x.sqlite",
                                "half");
    }
    const restore_points::Result result = restore_points::take(db, tmp.path());
    ASSERT_EQ(result.outcome, restore_points::Result::Outcome::Done);
    EXPECT_FALSE(taken.contains(result.name));
    taken.prepend(result.name);
    // Each copy holds the database as it was, with its rows.
    SQLite::Database copy(
        (restore_points::folderPath(tmp.path()) + "/" + result.name).toStdString());
    EXPECT_EQ(copy.execAndGet("SELECT count(*) FROM t").getInt(), i + 1);
  }
  EXPECT_EQ(pointNames(dbPath), taken.mid(0, 3));
  EXPECT_EQ(QDir(restore_points::folderPath(tmp.path()))
                .entryList(QDir::Files | QDir::Hidden | QDir::System),
            [&] {
              QStringList names = taken.mid(0, 3);
              names.sort();
              return names;
            }());
  // A stop asked during the copy leaves nothing.
  const restore_points::Result stopped = restore_points::take(db, tmp.path(), [] { return true; });
  EXPECT_EQ(stopped.outcome, restore_points::Result::Outcome::Stopped);
  EXPECT_EQ(pointNames(dbPath), taken.mid(0, 3));
  EXPECT_EQ(QDir(restore_points::folderPath(tmp.path()))
                .entryList(QDir::Files | QDir::Hidden | QDir::System)
                .size(),
            3);
}
