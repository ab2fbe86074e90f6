#include "loadfile/plaintext_file.h"
#include "loadfile/temp_folder.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

using testing_support::waitUntil;
using testing_support::writeAll;

namespace {

const QByteArray kName = "marvolt_load.sql";
// Set in the child that this file's own test starts: the Marvolt folder to hold a main file in.
const char kHoldIn[] = "MARVOLT_HOLD_MAIN_FILE_IN";

std::unique_ptr<PlaintextFile> makeMainFile(const QString& mvFolder, TempFolder& temp) {
  temp = openTempFolder(mvFolder);
  if (temp.outcome != TempFolder::Outcome::Ready) return nullptr;
  int error = 0;
  auto file = PlaintextFile::createUnnamed(temp.fd.get(), kName, error);
  if (file && !file->append("plaintext", 9)) return nullptr;
  return file;
}

// Whether another open of the main file by its name is refused (or finds nothing).
bool openableByName(const QString& path) {
  const HANDLE handle = ::CreateFileW(
      QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

class MainFileWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    mv = dir.filePath(QStringLiteral("Marvolt"));
    ASSERT_TRUE(QDir().mkpath(mv));
    path = mv + QStringLiteral("/DwnTemp/") + QString::fromLatin1(kName);
  }

  QTemporaryDir dir;
  QString mv;
  QString path;
};

TEST_F(MainFileWindows, NoOtherOpenAndGoneWhenClosed) {
  TempFolder temp;
  auto file = makeMainFile(mv, temp);
  ASSERT_TRUE(file);
  EXPECT_FALSE(openableByName(path));
  char read[9] = {};
  EXPECT_EQ(file->readAt(read, 9, 0), 9);
  EXPECT_EQ(QByteArray(read, 9), "plaintext");
  EXPECT_EQ(file->size(), 9);
  file.reset();
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(MainFileWindows, LeftoverOfAnEarlierProgramIsReplaced) {
  ASSERT_EQ(openTempFolder(mv).outcome, TempFolder::Outcome::Ready);
  writeAll(path, "old");
  TempFolder temp;
  ASSERT_EQ((temp = openTempFolder(mv)).outcome, TempFolder::Outcome::Ready);
  ASSERT_TRUE(PlaintextFile::removeLeftover(temp.fd.get(), kName));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(PlaintextFile::removeLeftover(temp.fd.get(), kName));  // nothing there: fine
}

// Killed, the process closes nothing itself: the system's closing of its handles removes the file.
// The same test is the child that holds the file, started with the Marvolt folder to use.
TEST(MainFileWindowsKilled, GoneWhenItsProcessIsKilled) {
  const QString holdIn = qEnvironmentVariable(kHoldIn);
  if (!holdIn.isEmpty()) {
    TempFolder temp;
    const auto file = makeMainFile(holdIn, temp);
    writeAll(holdIn + QStringLiteral("/ready"), file ? "yes" : "no");
    ::Sleep(INFINITE);
  }
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString mv = dir.filePath(QStringLiteral("Marvolt"));
  ASSERT_TRUE(QDir().mkpath(mv));
  const QString path = mv + QStringLiteral("/DwnTemp/") + QString::fromLatin1(kName);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kHoldIn), mv);
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=MainFileWindowsKilled.GoneWhenItsProcessIsKilled")});
  ASSERT_TRUE(child.waitForStarted(10000));
  ASSERT_TRUE(waitUntil([&mv] { return QFileInfo::exists(mv + QStringLiteral("/ready")); }, 10000));
  ASSERT_EQ(testing_support::readAll(mv + QStringLiteral("/ready")), "yes");
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_FALSE(openableByName(path));
  child.kill();
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_TRUE(waitUntil([&path] { return !QFileInfo::exists(path); }, 5000));
}

}  // namespace
