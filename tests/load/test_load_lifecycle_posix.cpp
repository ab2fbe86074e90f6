// A load lock that cannot be had, for the reasons only a POSIX system lets a test arrange: a
// read-only or full disk (a tmpfs mount, as root), and a link under the lock file's name owned by
// another account.
#include "load/lifecycle_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>

using testing_support::lines;

namespace {

// A small memory file system mounted for a test (root only), gone with the object.
class TinyMount {
 public:
  TinyMount(const QString& path, unsigned long flags, const char* options) : mPath(path) {
    QDir().mkpath(path);
    mMounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, options) == 0;
  }
  ~TinyMount() {
    if (mMounted) ::umount2(QFile::encodeName(mPath).constData(), MNT_DETACH);
  }
  bool mounted() const { return mMounted; }

 private:
  QString mPath;
  bool mMounted = false;
};

QString accountOf(uid_t uid) {
  const passwd* account = ::getpwuid(uid);
  return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

}  // namespace

// A lock that cannot be had says why: no space, no rights, something else, or something not a
// lock file under its name (with the account that owns it). Nothing is started, the load file
// stays.
TEST_F(Lifecycle, ALockThatCannotBeHadSaysWhy) {
  const QString notMade =
      QStringLiteral("Не удалось создать файл блокировки DwnTemp.lock в папке Marvolt.");
  const QString unusable = QStringLiteral(
      "Файл блокировки DwnTemp.lock в папке Marvolt нельзя использовать: это не обычный файл, "
      "или программа не может его открыть. Его владелец — пользователь %1.");
  const QString removeIt = QStringLiteral(
      "Удалите этот файл (при необходимости с помощью администратора компьютера) и повторите "
      "транзакцию.");
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    QString folder;  // the Marvolt folder
    QStringList why;
    std::function<bool()> arrange;  // false: cannot be arranged here
  };
  const QString lockFile = install.folder + "/DwnTemp.lock";
  std::unique_ptr<TinyMount> mount;
  const Case cases[] = {
      {"a read-only disk",
       tmp.filePath("ro"),
       {notMade, "Проверьте права доступа к папке Marvolt и повторите транзакцию."},
       [&] {
         mount = std::make_unique<TinyMount>(tmp.filePath("ro"), MS_RDONLY, "size=64k");
         return mount->mounted();
       }},
      {"a full disk",
       tmp.filePath("full"),
       {notMade,
        "На диске нет свободного места. Освободите место на диске и повторите транзакцию."},
       [&] {
         mount = std::make_unique<TinyMount>(tmp.filePath("full"), 0, "size=64k,nr_inodes=8");
         if (!mount->mounted()) return false;
         // Every inode taken: not even an empty file can be made.
         for (int i = 0; i < 8; ++i) QDir().mkdir(tmp.filePath("full/" + QString::number(i)));
         return true;
       }},
      {"no such folder",
       tmp.filePath("absent"),
       {notMade,
        "Повторите транзакцию. Если сбой повторится, обратитесь к администратору компьютера."},
       [] { return true; }},
      {"a folder in its place",
       install.folder,
       {unusable.arg(accountOf(::geteuid())), removeIt},
       [&] { return QDir().mkdir(lockFile); }},
      {"a link in its place",
       install.folder,
       {unusable.arg(root ? QStringLiteral("nobody") : accountOf(::geteuid())), removeIt},
       [&] {
         return QFile::link(tmp.filePath("elsewhere"), lockFile) &&
                (!root || ::lchown(QFile::encodeName(lockFile).constData(), 65534, 65534) == 0);
       }},
  };
  QStringList skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.arrange()) {
      skipped << c.name;
      continue;
    }
    controller->setMarvoltFolderOverride(c.folder);
    dialogs.messages.clear();
    start();
    EXPECT_EQ(dialogs.messages, QStringList{lines(QStringList{"Сбой", ""} + c.why)});
    EXPECT_EQ(view.status, lines(c.why));
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    mount.reset();
    QDir().rmdir(lockFile);
    QFile::remove(lockFile);
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << "not arranged here: " << skipped.join(", ").toStdString();
}
