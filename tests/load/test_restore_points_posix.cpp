// Restore points where only a POSIX system lets a test arrange it: the modes of what is made, a
// folder in their place that is not the user's own, and a disk without room (a tmpfs, as root).
#include "load/lifecycle_fixture.h"
#include "load/restore_fixture.h"
#include "load/tiny_mount_posix.h"

#include "import/restore_points.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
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
        QStringLiteral("Не удалось сохранить точку восстановления базы данных, и загрузка не "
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
