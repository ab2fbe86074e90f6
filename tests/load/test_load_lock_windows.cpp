/*
 * Exercises LoadLock against a fresh Marvolt folder made in a temporary directory for each test.
 * The cases are two holders in one process, a leftover lock file, a folder under the lock file's
 * name, and a Marvolt folder that does not exist. Each test makes its own LoadLock objects and
 * calls take with the folder. It then checks the Result, and whether held, owner and the lock
 * file's presence agree with it.
 */
#include "load/load_lock.h"

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

class LoadLockWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    mv = dir.filePath(QStringLiteral("Marvolt"));
    ASSERT_TRUE(QDir().mkpath(mv));
  }

  QTemporaryDir dir;
  QString mv;
};

// LockFileEx excludes another handle even in the same process, as another copy of the program.
TEST_F(LoadLockWindows, OneHolderAtATimeAndTheFileGoesWithIt) {
  LoadLock first;
  LoadLock second;
  ASSERT_EQ(first.take(mv), LoadLock::Result::Taken);
  EXPECT_TRUE(QFileInfo::exists(LoadLock::lockFilePath(mv)));
  EXPECT_EQ(second.take(mv), LoadLock::Result::Held);
  EXPECT_FALSE(second.held());
  // Release removes the lock file, so the second lock's next take finds no holder and succeeds.
  first.release();
  EXPECT_FALSE(QFileInfo::exists(LoadLock::lockFilePath(mv)));
  EXPECT_EQ(second.take(mv), LoadLock::Result::Taken);
}

TEST_F(LoadLockWindows, LeftOverFileOfAnEndedProcessIsTaken) {
  testing_support::writeAll(LoadLock::lockFilePath(mv), "");
  LoadLock lock;
  EXPECT_EQ(lock.take(mv), LoadLock::Result::Taken);
}

TEST_F(LoadLockWindows, FolderUnderItsNameIsUnusableAndNamesItsOwner) {
  ASSERT_TRUE(QDir().mkpath(LoadLock::lockFilePath(mv)));
  LoadLock lock;
  EXPECT_EQ(lock.take(mv), LoadLock::Result::Unusable);
  EXPECT_FALSE(lock.owner().isEmpty());
  EXPECT_TRUE(QFileInfo(LoadLock::lockFilePath(mv)).isDir());
}

TEST_F(LoadLockWindows, NoMarvoltFolderMakesNoLock) {
  LoadLock lock;
  EXPECT_EQ(lock.take(dir.filePath(QStringLiteral("none"))), LoadLock::Result::Failed);
  EXPECT_FALSE(lock.held());
}

}  // namespace
