// The packer's check of a format-2 load file: the main file it deciphers never has a name in the
// temporary folder, not even for a moment, so no stop of the check (a kill included) can leave
// the plaintext behind.
#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(MarvoltPackPosix, AKilledFormat2CheckLeavesNoPlaintext) {
  QTemporaryDir dir;
  QTemporaryDir temp;
  testing_support::writeAll(dir.filePath("main.txt"), testing_support::fullMainFile());
  const QString load = dir.filePath("load.sql");
  ASSERT_EQ(
      testing_support::runProcess(QStringLiteral(MARVOLT_PACK_EXE),
                                  {"--format", "2", dir.filePath("main.txt"), load}, "AB12CD\n")
          .exitCode,
      0);
  // Untouched, the check finishes and leaves the folder as it was, never changed on the way;
  // killed while the key is derived (the plaintext's file is made before), it leaves it so too.
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    QFileSystemWatcher watcher({temp.path()});
    int changes = 0;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&changes] { ++changes; });
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp.path());
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral(MARVOLT_PACK_EXE), {"--check", load});
    ASSERT_TRUE(check.waitForStarted());
    check.write("AB12CD\n");
    check.closeWriteChannel();
    if (kill) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      check.kill();
    }
    ASSERT_TRUE(testing_support::waitUntil(
        [&check] { return check.state() == QProcess::NotRunning; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    if (!kill) {
      EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
      EXPECT_TRUE(check.readAllStandardOutput().contains(specified::kFormat2Verified.toUtf8()));
    }
    EXPECT_EQ(QDir(temp.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
  }
}
