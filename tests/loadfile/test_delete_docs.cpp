#include "loadfile/delete_docs.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

using testing_support::writeAll;

namespace {

class DeleteDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.filePath(QStringLiteral("DwnTemp"));
  }

  // root/{a,b,c}.txt, root/sub1/{d.txt, deep/e.txt}, root/sub2/f.txt
  void makeTree() {
    for (const char* folder : {"", "/sub1", "/sub1/deep", "/sub2"})
      ASSERT_TRUE(QDir().mkpath(root + folder));
    for (const char* file :
         {"/a.txt", "/b.txt", "/c.txt", "/sub1/d.txt", "/sub1/deep/e.txt", "/sub2/f.txt"})
      writeAll(root + file, "x");
  }

  // Records every removal; fails those listed in `failures` with their error number.
  RemoveEntry recorder() {
    return [this](const TreeEntry& entry) {
      removals.push_back(entry.path());
      const auto failure = failures.find(entry.path());
      if (failure != failures.end()) return failure->second;
      return removeEntry(entry);
    };
  }

  bool exists(const QString& relative) const {
    const QFileInfo info(root + relative);
    return info.exists() || info.isSymLink();
  }

  QTemporaryDir dir;
  QString root;
  std::vector<QString> removals;
  std::map<QString, int> failures;
};

TEST_F(DeleteDocs, NothingToRemove) {
  EXPECT_EQ(m_delete_docs(QString(), false), 0);
  EXPECT_EQ(m_delete_docs(root, false), 0);  // does not exist
  ASSERT_TRUE(QDir().mkdir(root));
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(exists(""));
}

// Every folder's removals are one unbroken run: its own files first, then its subfolders one
// after another, then the folder itself.
TEST_F(DeleteDocs, FilesBeforeSubfoldersDepthFirst) {
  makeTree();
  ASSERT_EQ(m_delete_docs(root, false, recorder()), 0);
  EXPECT_FALSE(exists(""));
  ASSERT_EQ(removals.size(), 10u);

  for (const char* folder : {"", "/sub1", "/sub1/deep", "/sub2"}) {
    SCOPED_TRACE(folder);
    const QString path = root + folder;
    std::vector<size_t> inside;
    for (size_t i = 0; i < removals.size(); ++i)
      if (removals[i].startsWith(path + u'/')) inside.push_back(i);
    ASSERT_FALSE(inside.empty());
    const size_t first = inside.front();
    const size_t self = inside.back() + 1;
    EXPECT_EQ(inside.size(), self - first);  // unbroken
    ASSERT_LT(self, removals.size());
    EXPECT_EQ(removals[self], path);
    bool inSubfolder = false;
    for (const size_t i : inside) {
      const bool direct = QFileInfo(removals[i]).path() == path;
      const bool file = removals[i].endsWith(QStringLiteral(".txt"));
      if (!direct || !file) inSubfolder = true;
      EXPECT_FALSE(inSubfolder && direct && file) << removals[i].toStdString();
    }
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::pair<const char*, int>> failures;
  bool continueOnErrors;
  qint64 result;
  std::vector<const char*> gone;  // besides the entries that failed
  std::vector<const char*> kept;
};

TEST_F(DeleteDocs, FailedRemovals) {
  const FailureCase cases[] = {
      {"file, stop", {{"/b.txt", EACCES}}, false, EACCES, {}, {"", "/sub1/deep/e.txt", "/sub2"}},
      {"file, continue",
       {{"/b.txt", EACCES}},
       true,
       EACCES,
       {"/a.txt", "/c.txt", "/sub1", "/sub2"},
       {""}},
      {"subfolder, stop",
       {{"/sub1/deep", EBUSY}},
       false,
       EBUSY,
       {"/a.txt", "/sub1/d.txt", "/sub1/deep/e.txt"},
       {"", "/sub1"}},
      {"subfolder, continue",
       {{"/sub1/deep", EBUSY}},
       true,
       EBUSY,
       {"/a.txt", "/sub1/d.txt", "/sub2"},
       {"", "/sub1"}},
      // Files go first, so the file's failure is the first one whatever the listing order.
      {"two failures, continue",
       {{"/sub2/f.txt", EBUSY}, {"/c.txt", EPERM}},
       true,
       EPERM,
       {"/a.txt", "/sub1"},
       {"", "/sub2"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    makeTree();
    removals.clear();
    failures.clear();
    for (const auto& [path, error] : c.failures) failures[root + path] = error;

    EXPECT_EQ(m_delete_docs(root, c.continueOnErrors, recorder()), c.result);
    if (!c.continueOnErrors) {
      ASSERT_FALSE(removals.empty());
      EXPECT_TRUE(failures.count(removals.back())) << "went on after the failure";
    }
    for (const auto& [path, error] : c.failures) EXPECT_TRUE(exists(path)) << path;
    for (const char* path : c.gone) EXPECT_FALSE(exists(path)) << path;
    for (const char* path : c.kept) EXPECT_TRUE(exists(path)) << path;

    failures.clear();
    ASSERT_EQ(m_delete_docs(root, false), 0);
  }
}

// Links are removed as links: what they point at, inside or outside the tree, stays.
TEST_F(DeleteDocs, LinksAreNeverFollowed) {
  const QString outside = dir.filePath(QStringLiteral("outside"));
  ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
  writeAll(outside + "/keep.txt", "keep");
  writeAll(outside + "/inner/keep.txt", "keep");
  ASSERT_TRUE(QDir().mkpath(root + "/sub"));
  ASSERT_TRUE(QFile::link(outside, root + "/to_folder"));
  ASSERT_TRUE(QFile::link(outside + "/keep.txt", root + "/sub/to_file"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), root + "/dangling"));

  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(exists(""));
  EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(outside + "/inner/keep.txt"));

  // A link given as the folder itself goes as a link.
  ASSERT_TRUE(QFile::link(outside, root));
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(exists(""));
  EXPECT_TRUE(QFileInfo::exists(outside + "/inner/keep.txt"));
}

TEST_F(DeleteDocs, AFolderThatCannotBeListedIsAFailure) {
  writeAll(root, "not a folder");
  EXPECT_EQ(m_delete_docs(root, true), ENOTDIR);
  EXPECT_TRUE(exists(""));
}

// Another user swaps a subfolder for a link to the victim's files, or for a plain file, while the
// walk runs: before the walk enters it, and after the walk has opened it. What was swapped in goes
// as itself, the removal succeeds, and nothing reached through a link is touched.
TEST_F(DeleteDocs, SomethingSwappedInDuringTheWalkGoesAsItself) {
  const QString outside = dir.filePath(QStringLiteral("victim"));
  const QString moved = dir.filePath(QStringLiteral("moved"));
  struct Case {
    const char* name;
    bool link;   // a link to the victim's folder, or a plain file
    bool early;  // before the walk enters the subfolder, or after it opened it
  };
  const Case cases[] = {{"link, before it is entered", true, true},
                        {"link, after it was opened", true, false},
                        {"file, before it is entered", false, true},
                        {"file, after it was opened", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(outside));
    writeAll(outside + "/precious.txt", "precious");
    makeTree();
    bool swapped = false;
    // Files go before subfolders: a top-level file's removal comes before sub1 is entered;
    // d.txt's comes after sub1 was opened.
    const QString trigger = c.early ? root + "/a.txt" : root + "/sub1/d.txt";
    const RemoveEntry swapper = [&](const TreeEntry& entry) {
      if (!swapped && entry.path() == trigger) {
        swapped = true;
        EXPECT_TRUE(QDir().rename(root + "/sub1", moved));
        if (c.link)
          EXPECT_TRUE(QFile::link(outside, root + "/sub1"));
        else
          writeAll(root + "/sub1", "swapped in");
      }
      return removeEntry(entry);
    };
    EXPECT_EQ(m_delete_docs(root, false, swapper), 0);
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(exists(""));
    EXPECT_EQ(testing_support::readAll(outside + "/precious.txt"), "precious");
    // Moved away before it was entered, it is outside the tree and left whole.
    if (c.early) {
      EXPECT_TRUE(QFileInfo::exists(moved + "/deep/e.txt"));
    }
    QDir(moved).removeRecursively();
  }
}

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
