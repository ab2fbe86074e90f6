// Restore points where only a POSIX system lets a test arrange it: the modes of what is made, a
// folder in their place that is not the user's own, and a disk without room (a tmpfs, as root).
#include "load/lifecycle_fixture.h"
#include "load/restore_fixture.h"
#include "load/tiny_mount_posix.h"

#include "import/restore_points.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <random>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::lines;
using testing_support::waitUntil;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

}  // namespace

class RestorePointsPosix : public Lifecycle {
 public:
  QString pointsFolder() const {
    return restore_points::folderPath(restore_testing::dbFolderOf(install.dbPath));
  }
  int load() {
    outcome = -1;
    if (!install.pack(testing_support::fullMainFile())) return -1;
    start();
    if (!controller->runInProgress()) return -2;  // the load start ended
    return waitUntil([this] { return outcome >= 0; }, 10000) ? outcome : -1;
  }
};

TEST_F(RestorePointsPosix, TheFolderAndCopiesAreTheUsersAlone) {
  ::umask(022);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(modeOf(pointsFolder()), 0700u);
  const QStringList names = restore_testing::pointNames(install.dbPath);
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(modeOf(pointsFolder() + "/" + names[0]), 0600u);
}

// A restore-points folder that is not this user's private folder is never used: the load ends
// before its first module, with nothing written and the load file kept.
TEST_F(RestorePointsPosix, AFolderNotTheUsersOwnIsRefused) {
  const QString elsewhere = tmp.filePath("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  struct Case {
    const char* what;
    std::function<bool()> arrange;
  };
  const Case cases[] = {
      {"a link", [&] { return QFile::link(elsewhere, pointsFolder()); }},
      {"open to others",
       [&] {
         return QDir().mkdir(pointsFolder()) &&
                ::chmod(QFile::encodeName(pointsFolder()).constData(), 0755) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(pointsFolder());
    QDir(pointsFolder()).removeRecursively();
    ASSERT_TRUE(c.arrange());
    const QStringList before = restore_testing::dump(install.dbPath);
    dialogs.messages.clear();
    ASSERT_EQ(load(), 0);
    const QString why =
        QStringLiteral(
            "Не удалось сохранить точку восстановления базы данных, и загрузка не "
            "начата: в базу данных ничего не записано. Папку точек восстановления %1 "
            "нельзя использовать: это ссылка, или она принадлежит другому "
            "пользователю, или открыта для других пользователей. Удалите эту папку "
            "(при необходимости с помощью администратора компьютера) и повторите "
            "транзакцию.")
            .arg(pointsFolder());
    EXPECT_EQ(dialogs.messages, QStringList{lines({"Сбой загрузки данных", "", why})});
    EXPECT_EQ(restore_testing::dump(install.dbPath), before);
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    connection.reset();
  }
}

// No room for a copy: the window asks whether to load without one; no (the default) ends the load
// start with the space needed told and the load file kept; yes loads without a restore point.
TEST_F(RestorePointsPosix, NoRoomAsksFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  const QString small = tmp.filePath("small");
  TinyMount mount(small, 0, "size=1m");
  ASSERT_TRUE(mount.mounted());
  install = {};
  ASSERT_TRUE(install.create(small));
  ASSERT_LT(QFileInfo(install.dbPath).size(), 900 * 1024);
  controller = std::make_unique<LoadController>(dialogs, view, connection, install.volume0);
  controller->runEnded = [this](bool finished) { outcome = finished ? 1 : 0; };
  const QString folder = QDir::toNativeSeparators(pointsFolder());
  const QString question = lines(
      {QStringLiteral("На диске недостаточно места для точки восстановления базы данных: нужно 2 "
                      "МБ свободного места в папке %1.")
           .arg(folder),
       QStringLiteral("Без точки восстановления эту загрузку нельзя будет отменить."),
       QStringLiteral("Загрузить данные без точки восстановления?")});
  const QStringList before = restore_testing::dump(install.dbPath);
  dialogs.confirmAnswers = {false};
  EXPECT_EQ(load(), -2);
  EXPECT_EQ(dialogs.confirmations, QStringList{question});
  EXPECT_EQ(dialogs.messages,
            QStringList{lines({QStringLiteral("Недостаточно места на диске"), QString(),
                               QStringLiteral("Для точки восстановления базы данных нужно 2 МБ "
                                              "свободного места в папке %1.")
                                   .arg(folder),
                               QStringLiteral("Освободите место на диске и повторите "
                                              "транзакцию.")})});
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_TRUE(install.tempGone());
  EXPECT_EQ(restore_testing::dump(install.dbPath), before);
  EXPECT_TRUE(restore_testing::pointNames(install.dbPath).isEmpty());

  dialogs.confirmAnswers = {true};
  dialogs.messages.clear();
  connection.reset();
  EXPECT_EQ(load(), 1);
  EXPECT_TRUE(restore_testing::pointNames(install.dbPath).isEmpty());
  EXPECT_FALSE(controller->lastRunSummary().contains("Точка восстановления"));
}

namespace {

// A database of some 6 MB (more than one step of the copy) whose content `tag` tells apart.
void fillDatabase(SQLite::Database& db, int tag) {
  db.exec("CREATE TABLE IF NOT EXISTS t(tag INTEGER, x BLOB)");
  db.exec("DELETE FROM t");
  db.exec("BEGIN");
  SQLite::Statement insert(db, "INSERT INTO t VALUES (?, randomblob(1000))");
  for (int i = 0; i < 6000; ++i) {
    insert.bind(1, tag);
    insert.exec();
    insert.reset();
  }
  db.exec("COMMIT");
}

int tagOf(const QString& dbPath) {
  SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);  // rolls a hot journal back
  if (db.execAndGet("PRAGMA quick_check").getString() != "ok") return -1;
  return db.execAndGet("SELECT min(tag) * 1000 + max(tag) FROM t").getInt();
}

// Runs `work` in a child process over and over, and kills it (SIGKILL) after `delayUs`.
void killDuring(const std::function<void()>& work, int delayUs) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) work();
  }
  ASSERT_GT(child, 0);
  ::usleep(static_cast<useconds_t>(delayUs));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
}

// A database of its own in a temporary folder, for the copy and the restore themselves.
class RestorePointKills : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  // The database, made and filled with `tag`'s content.
  SQLite::Database filled(int tag) {
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    fillDatabase(db, tag);
    return db;
  }
  QTemporaryDir tmp;
  const QString dbPath = tmp.filePath("dbmarvolt.sqlite");
};

}  // namespace

// A kill at any moment of a copy leaves the database whole and every listed restore point sound;
// what the killed copy left is never listed, and the next copy removes it.
TEST_F(RestorePointKills, ACopyKilledAtAnyMomentNeverCounts) {
  filled(7);
  std::mt19937 random(20261213);
  for (int round = 0; round < 12; ++round) {
    const int delayUs = std::uniform_int_distribution<int>(0, 60000)(random);
    SCOPED_TRACE(delayUs);
    killDuring(
        [&] {
          SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
          restore_points::take(db, tmp.path());
        },
        delayUs);
    EXPECT_EQ(tagOf(dbPath), 7007);
    for (const auto& point : restore_points::list(tmp.path())) {
      QString problem;
      EXPECT_TRUE(restore_points::sound(tmp.path(), point.name, problem))
          << point.name.toStdString() << ": " << problem.toStdString();
      EXPECT_EQ(tagOf(restore_points::folderPath(tmp.path()) + "/" + point.name), 7007);
    }
    // One more than kept while a kill came between a new one's rename and the prune.
    EXPECT_LE(restore_points::list(tmp.path()).size(), restore_points::kKept + 1u);
  }
  SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
  ASSERT_EQ(restore_points::take(db, tmp.path()).outcome, restore_points::Result::Outcome::Done);
  const QStringList left = QDir(restore_points::folderPath(tmp.path()))
                               .entryList(QDir::Files | QDir::Hidden | QDir::System);
  EXPECT_EQ(left.filter(".partial-"), QStringList{});
  EXPECT_EQ(restore_points::list(tmp.path()).size(), restore_points::kKept + 0u);
}

// A kill at any moment of a restore leaves either the old database or the restored one, whole.
TEST_F(RestorePointKills, ARestoreKilledAtAnyMomentLeavesOneDatabaseWhole) {
  QStringList points;
  for (const int tag : {1, 2}) {
    SQLite::Database db = filled(tag);
    const restore_points::Result taken = restore_points::take(db, tmp.path());
    ASSERT_EQ(taken.outcome, restore_points::Result::Outcome::Done);
    points << taken.name;
  }
  std::mt19937 random(20261214);
  for (int round = 0; round < 12; ++round) {
    const int delayUs = std::uniform_int_distribution<int>(0, 80000)(random);
    SCOPED_TRACE(delayUs);
    int next = round % 2;
    killDuring(
        [&] {
          SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
          restore_points::copyInto(db, tmp.path(), points[next]);
          next = 1 - next;
        },
        delayUs);
    const int tag = tagOf(dbPath);
    EXPECT_TRUE(tag == 1001 || tag == 2002) << tag;
  }
}

// The disk filling up while the copy is written: no restore point, nothing of the copy left, the
// database untouched.
TEST_F(RestorePointKills, AFullDiskDuringTheCopyLeavesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  SQLite::Database db = filled(3);
  const QString folder = restore_points::folderPath(tmp.path());
  TinyMount mount(folder, 0, "size=16m,mode=0700");
  ASSERT_TRUE(mount.mounted());
  const QString filler = folder + "/filler";
  // Between the copy's first steps, something else takes all the room left.
  const auto fillUp = [&] {
    QFile file(filler);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
      const QByteArray block(1 << 20, 'f');
      while (file.write(block) == block.size()) {
      }
    }
    return false;
  };
  const restore_points::Result result = restore_points::take(db, tmp.path(), fillUp);
  EXPECT_EQ(result.outcome, restore_points::Result::Outcome::NoSpace) << result.error.toStdString();
  EXPECT_GT(result.needed, 0);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{"filler"});
  EXPECT_TRUE(restore_points::list(tmp.path()).empty());
  EXPECT_EQ(tagOf(dbPath), 3003);
}

// No room where the restore points go (a disk of their own, fuller than the database's): the load
// ends before its first module with the room it needs told, nothing written, the load file kept.
TEST_F(RestorePointsPosix, NoRoomForTheCopyEndsTheLoadBeforeItWrites) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  TinyMount mount(pointsFolder(), 0, "size=64k,mode=0700");
  ASSERT_TRUE(mount.mounted());
  const QStringList before = restore_testing::dump(install.dbPath);
  dialogs.messages.clear();
  ASSERT_EQ(load(), 0);
  const qint64 megabytes =
      (restore_points::spaceNeeded(install.dbPath) + 1024 * 1024 - 1) / (1024 * 1024);
  const QString why =
      QStringLiteral(
          "Не удалось сохранить точку восстановления базы данных, и загрузка не "
          "начата: в базу данных ничего не записано. ") +
      lines({QStringLiteral("Для точки восстановления базы данных нужно %1 МБ свободного места в "
                            "папке %2.")
                 .arg(megabytes)
                 .arg(pointsFolder()),
             QStringLiteral("Освободите место на диске и повторите транзакцию.")});
  EXPECT_EQ(dialogs.messages, QStringList{lines({"Сбой загрузки данных", "", why})});
  EXPECT_EQ(restore_testing::dump(install.dbPath), before);
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_TRUE(QDir(pointsFolder()).isEmpty());
  connection.reset();
}

// The folder moved away during the copy and another put in its place (as an account that can write
// the database's folder could): the copy goes on in the folder that was checked, and nothing of it
// reaches the other.
TEST_F(RestorePointKills, AFolderSwappedDuringTheCopyIsNotFollowed) {
  SQLite::Database db = filled(5);
  const QString folder = restore_points::folderPath(tmp.path());
  const QString moved = tmp.filePath("moved");
  bool swapped = false;
  const restore_points::Result result = restore_points::take(db, tmp.path(), [&] {
    if (!swapped)
      swapped = QDir().rename(folder, moved) && QDir().mkdir(folder) &&
                ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
    return false;
  });
  ASSERT_TRUE(swapped);
  ASSERT_EQ(result.outcome, restore_points::Result::Outcome::Done) << result.error.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
  EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{result.name});
}
