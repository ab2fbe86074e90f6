#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runProcess;
using testing_support::writeAll;

namespace {

// The messages' own line breaks and the lines the tool ends reach the console, a pipe or a file
// as Windows' one line end, never doubled into "\r\r\n".
TEST(MarvoltLoadWindows, EveryLineEndsInOneWindowsLineEnd) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString loadFile = dir.filePath(QStringLiteral("load.sql"));
  writeAll(loadFile, "enciphered");
  // No Marvolt folder there: no database, a message of several lines.
  const auto run = runProcess(
      QStringLiteral(MARVOLT_LOAD_EXE),
      {QStringLiteral("--marvolt-folder"), dir.filePath(QStringLiteral("none")), loadFile},
      "password\ncode\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.out.contains("\r\r"));
  EXPECT_EQ(run.out.count("\r\n"), run.out.count('\n'));
  EXPECT_TRUE(run.out.contains(
      (specified::kDbNotFoundTitle + "\r\n\r\n" + specified::kDbNotConnected + "\r\n").toUtf8()));
}

}  // namespace
