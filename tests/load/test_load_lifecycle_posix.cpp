// A load lock that cannot be had, for the reasons only a POSIX system lets a test arrange: a
// read-only or full disk (a tmpfs mount, as root), and a link under the lock file's name owned by
// another account.
#include "load/lifecycle_fixture.h"
#include "load/load_lock.h"
#include "load/tiny_mount_posix.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using testing_support::lines;

namespace {

// While it lives, this process may open no further file: the lock's folder and file cannot be
// opened, for a reason that is neither space nor rights.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    ::getrlimit(RLIMIT_NOFILE, &mBefore);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit none = mBefore;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &mBefore); }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

 private:
  rlimit mBefore{};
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
  const QString& notMade = specified::kLockNotMade;
  const QString& removeIt = specified::kRemoveLockFile;
  using specified::lockUnusable;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    QString folder;  // the Marvolt folder
    QStringList why;
    std::function<bool()> arrange;  // false: cannot be arranged here
  };
  const QString lockFile = install.folder + "/DwnTemp.lock";
  const auto withDatabase = [this](const QString& folder) {
    return QDir().mkpath(folder + "/db") &&
           QFile::copy(install.dbPath, folder + "/db/dbmarvolt.sqlite");
  };
  std::unique_ptr<TinyMount> mount;
  std::unique_ptr<NoDescriptorLeft> noDescriptor;
  const Case cases[] = {
      // The database is there (a folder without one is told so before the lock is tried).
      {"a read-only disk",
       tmp.filePath("ro"),
       {notMade, specified::kCheckFolderRights},
       [&] {
         mount = std::make_unique<TinyMount>(tmp.filePath("ro"), 0, "size=256k");
         return mount->mounted() && withDatabase(tmp.filePath("ro")) && mount->remountReadOnly();
       }},
      {"a full disk",
       tmp.filePath("full"),
       {notMade, specified::kNoDiskSpace},
       [&] {
         mount = std::make_unique<TinyMount>(tmp.filePath("full"), 0, "size=256k,nr_inodes=8");
         if (!mount->mounted() || !withDatabase(tmp.filePath("full"))) return false;
         // Every inode taken: not even an empty file can be made.
         for (int i = 0; i < 8; ++i) QDir().mkdir(tmp.filePath("full/" + QString::number(i)));
         return true;
       }},
      {"no descriptor left",
       install.folder,
       {notMade, specified::kRetryOrAskAdmin},
       [&] {
         noDescriptor = std::make_unique<NoDescriptorLeft>();
         return true;
       }},
      {"a folder in its place",
       install.folder,
       {lockUnusable(accountOf(::geteuid())), removeIt},
       [&] { return QDir().mkdir(lockFile); }},
      {"a link in its place",
       install.folder,
       {lockUnusable(root ? QStringLiteral("nobody") : accountOf(::geteuid())), removeIt},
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
    noDescriptor.reset();
    EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kFailedTitle, c.why)});
    EXPECT_EQ(view.status, lines(c.why));
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    mount.reset();
    QDir().rmdir(lockFile);
    QFile::remove(lockFile);
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << "not arranged here: " << skipped.join(", ").toStdString();
}

// The lock file holds nothing but its lock: readable by every account whatever the umask, so that
// one left by a killed load never keeps another account from loading in a folder they share.
TEST_F(Lifecycle, TheLockFileIsReadableByEveryAccount) {
  const QString lockFile = install.folder + "/DwnTemp.lock";
  const mode_t umaskBefore = ::umask(077);
  for (const bool leftOwnerOnly : {false, true}) {
    SCOPED_TRACE(leftOwnerOnly);
    if (leftOwnerOnly) {
      testing_support::writeAll(lockFile, "");
      ::chmod(QFile::encodeName(lockFile).constData(), 0600);
    }
    LoadLock lock;
    ASSERT_EQ(lock.take(install.folder), LoadLock::Result::Taken);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  ::umask(umaskBefore);
}

// A database another account could have swapped in is refused, naming why, before anything is
// read or written; the load file stays. A folder shared on purpose (a group's, or any account's
// with the sticky bit) is not refused.
TEST_F(Lifecycle, ADatabaseAnotherAccountCouldHaveSwappedIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  const QString dbFolder = install.folder + "/db";
  const QString owned = specified::dbForeignOwnerBox(install.dbPath, "nobody");
  const QString open = specified::dbFolderOpenBox(dbFolder);
  struct Case {
    const char* name;
    uid_t dbOwner;
    mode_t folderMode;
    QString box;  // empty: the load goes ahead
  };
  const Case cases[] = {
      {"another account's database", 65534, 0755, owned},
      {"a folder any account may write", 0, 0777, open},
      {"the same with the sticky bit", 0, 01777, {}},
      {"a group's folder", 0, 0775, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chown(QFile::encodeName(install.dbPath).constData(), c.dbOwner, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dbFolder).constData(), c.folderMode), 0);
    dialogs.messages.clear();
    outcome = -1;
    start();
    if (c.box.isEmpty()) {
      ASSERT_TRUE(testing_support::waitUntil([this] { return outcome >= 0; }, 10000));
      EXPECT_EQ(outcome, 1);
      ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
      continue;
    }
    EXPECT_EQ(dialogs.messages, QStringList{c.box});
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_FALSE(connection);
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
  }
}

// SQLite plays back the journal beside the database: a link put there by someone else is refused,
// named, and nothing is opened through it.
TEST_F(Lifecycle, ALinkInPlaceOfTheDatabaseJournalIsRefused) {
  const QString journal = install.dbPath + "-journal";
  testing_support::writeAll(tmp.filePath("elsewhere"), "");
  ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), journal));
  start();
  EXPECT_EQ(dialogs.messages, QStringList{specified::foreignJournalBox(journal)});
  EXPECT_FALSE(connection);
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_EQ(testing_support::readAll(tmp.filePath("elsewhere")), "");
}
