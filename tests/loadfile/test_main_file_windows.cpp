#include "loadfile/file_name.h"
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

using testing_support::readAll;
using testing_support::runProcess;
using testing_support::waitUntil;
using testing_support::writeAll;

namespace {

const QString kNameText = QStringLiteral("marvolt_load.sql");
const QByteArray kName = fileNameBytes(kNameText);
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

std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// The attributes of what stands under `path`, as a listing of its folder shows them.
DWORD listedAttributes(const QString& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(native(path).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  ::FindClose(find);
  return found.dwFileAttributes;
}

// A file as a crash of the whole system leaves a main file: its name and marks kept.
bool leaveAsACrashWould(const QString& path, DWORD attributes) {
  const HANDLE handle = ::CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(handle, "plaintext", 9, &written, nullptr) && written == 9;
  ::CloseHandle(handle);
  return ok;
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
    path = mv + QStringLiteral("/DwnTemp/") + kNameText;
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

// The mark by which a start knows a main file that a crash of the whole system left.
TEST_F(MainFileWindows, TheMainFileIsMarkedAsOne) {
  TempFolder temp;
  auto file = makeMainFile(mv, temp);
  ASSERT_TRUE(file);
  const DWORD attributes = listedAttributes(path);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

// Only a main file of this user's goes: nothing else in DwnTemp, and nothing with another name
// through which the file is still reached.
TEST_F(MainFileWindows, OnlyMainFilesACrashLeftAreRemoved) {
  const QString outside = dir.filePath(QStringLiteral("outside.sql"));
  const struct {
    const char* what;
    DWORD attributes;
    bool secondName;
    bool removed;
  } cases[] = {
      {"a main file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, false, true},
      {"a hidden file of the user's", FILE_ATTRIBUTE_HIDDEN, false, true},
      {"a file of the user's", FILE_ATTRIBUTE_NORMAL, false, false},
      {"a temporary file not marked", FILE_ATTRIBUTE_TEMPORARY, false, false},
      {"a main file with a second name", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp = openTempFolder(mv);
    ASSERT_EQ(temp.outcome, TempFolder::Outcome::Ready);
    ASSERT_TRUE(leaveAsACrashWould(path, c.attributes));
    if (c.secondName) {
      ASSERT_TRUE(::CreateHardLinkW(native(outside).c_str(), native(path).c_str(), nullptr));
    }
    PlaintextFile::removeCrashLeftovers(openOwnTempFolder(mv).get());
    EXPECT_EQ(QFileInfo::exists(path), !c.removed);
    if (c.secondName) {
      EXPECT_EQ(readAll(outside), "plaintext");
    }
    ::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    QFile::remove(path);
    QFile::remove(outside);
  }
}

// A power cut during a load: the next start, whatever it then does, removes the plaintext first.
TEST_F(MainFileWindows, TheNextStartRemovesTheMainFileAPowerCutLeft) {
  ASSERT_EQ(openTempFolder(mv).outcome, TempFolder::Outcome::Ready);
  ASSERT_TRUE(leaveAsACrashWould(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY));
  const QString loadFile = dir.filePath(QStringLiteral("load.sql"));
  writeAll(loadFile, "enciphered");
  const auto run =
      runProcess(QStringLiteral(MARVOLT_LOAD_EXE),
                 {QStringLiteral("--marvolt-folder"), mv, loadFile}, "password\ncode\n");
  EXPECT_EQ(run.exitCode, 1);  // no database in this Marvolt folder
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(mv + QStringLiteral("/DwnTemp")));
  EXPECT_EQ(readAll(loadFile), "enciphered");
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
  const QString path = mv + QStringLiteral("/DwnTemp/") + kNameText;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kHoldIn), mv);
  child.setProcessEnvironment(environment);
  testing_support::startWithoutConsole(
      child, QCoreApplication::applicationFilePath(),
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
