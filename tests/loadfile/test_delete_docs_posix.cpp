// The removal of DwnTemp through trees that only descriptors reach (openat, as POSIX has it):
// deeper than the path limit, deeper than the walk allows with few descriptors, and a folder moved
// out from under the walk.
#include "loadfile/delete_docs.h"

#include "loadfile/delete_docs_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using testing_support::writeAll;

namespace {

// A chain of `levels` folders below `top`, made by descriptors (no path is ever that long).
void makeChain(const QString& top, int levels, const char* name) {
  int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(fd, name, 0700), 0);
    const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(fd = next, 0);
  }
  const int file = ::openat(fd, "deep.txt", O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);
}

TEST_F(DeleteDocs, DeeperThanThePathLimit) {
  // 300 levels of 20-character names: a path of over 6,000 characters.
  ASSERT_TRUE(QDir().mkdir(root));
  makeChain(root, 300, "twenty-characters-xx");
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(exists(""));
}

// A tree built to exhaust the walk: with few descriptors allowed, one as deep as the walk goes is
// removed whole, and one a level deeper is refused with ELOOP before anything in the deep chain
// goes; a file beside the tree stays either way.
TEST_F(DeleteDocs, DepthIsBoundedAndDescriptorsAreFew) {
  const QString beside = dir.filePath(QStringLiteral("beside.txt"));
  writeAll(beside, "beside");
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct Case {
    int levels;  // below the given folder
    qint64 result;
  };
  for (const Case c : {Case{kMaxTreeDepth - 1, 0}, Case{kMaxTreeDepth, ELOOP}}) {
    SCOPED_TRACE(c.levels);
    ASSERT_TRUE(QDir().mkdir(root));
    makeChain(root, c.levels, "d");
    writeAll(root + "/top.txt", "top");
    rlimit few = saved;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const qint64 result = m_delete_docs(root, false);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(exists(""), c.result != 0);
    if (c.result != 0) {
      QString deepest = root;
      for (int level = 0; level < c.levels; ++level) deepest += "/d";
      EXPECT_TRUE(QFileInfo::exists(deepest + "/deep.txt"));
    }
    EXPECT_EQ(testing_support::readAll(beside), "beside");
    QDir(root).removeRecursively();
  }
}

// A folder deep in the tree moved out of it while the walk is below it: the walk, coming back up
// by "..", finds a parent it did not come down through and stops there, so it never removes
// anything beside the moved folder.
TEST_F(DeleteDocs, AFolderMovedOutDuringADeepWalkIsNotClimbedOutOf) {
  ASSERT_TRUE(QDir().mkdir(root));
  makeChain(root, 40, "d");
  const QString beside = dir.filePath(QStringLiteral("d"));  // the name the walk would remove next
  ASSERT_TRUE(QDir().mkdir(beside));
  QString fifth = root;
  for (int level = 0; level < 5; ++level) fifth += "/d";
  bool moved = false;
  const RemoveEntry mover = [&](const TreeEntry& entry) {
    if (!moved && entry.name == "deep.txt") {
      moved = true;
      EXPECT_TRUE(QDir().rename(fifth, dir.filePath(QStringLiteral("moved"))));
    }
    return removeEntry(entry);
  };
  EXPECT_EQ(m_delete_docs(root, false, mover), ESTALE);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(QFileInfo(beside).isDir());
  EXPECT_TRUE(exists("/d/d/d/d"));
}

}  // namespace
