// The main file made under its name on a POSIX system whose file system has no unnamed files: the
// name goes at once, checked through fstatat on the folder's descriptor.
#include "loadfile/plaintext_file.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::writeAll;

namespace {

// Where the file system has no unnamed files, the main file is made under its name and the name
// goes at once: nothing can open it by name, yet its descriptor reads what was written.
TEST(PlaintextFile, TheNamedFormKeepsNoName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  int error = -1;
  const auto file = PlaintextFile::createAndUnlink(folder, "load.sql", error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(error, 0);
  struct stat st;
  EXPECT_NE(::fstatat(folder, "load.sql", &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            QStringList());
  ASSERT_TRUE(file->append("plain text", 10));
  EXPECT_EQ(testing_support::readAll(*file), "plain text");

  // A link already under the name is refused, and what it points at stays as it was.
  const QString target = dir.filePath("target");
  writeAll(target, "target");
  ASSERT_TRUE(QFile::link(target, dir.filePath("load.sql")));
  EXPECT_FALSE(PlaintextFile::createAndUnlink(folder, "load.sql", error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(testing_support::readAll(target), "target");
  EXPECT_TRUE(QFileInfo(dir.filePath("load.sql")).isSymLink());
  ::close(folder);
}

}  // namespace
