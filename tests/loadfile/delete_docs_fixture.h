// A DwnTemp to remove in a throw-away folder, a tree to fill it with, and a removal that records
// every entry and fails those it is told to: shared by the tests of the removal of DwnTemp.
#pragma once

#include "loadfile/delete_docs.h"

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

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
      testing_support::writeAll(root + file, "x");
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
