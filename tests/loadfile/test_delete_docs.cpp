// The removal of DwnTemp: depth first, files before subfolders, failures told, links never
// followed, and what is swapped in during the walk removed as itself. The walks by descriptors
// deeper than any path, and with few descriptors allowed, are in test_delete_docs_posix.cpp.
#include "loadfile/delete_docs.h"

#include "loadfile/delete_docs_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

using testing_support::writeAll;

namespace {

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

}  // namespace
