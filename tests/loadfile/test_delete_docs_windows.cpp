#include "loadfile/delete_docs.h"

#include "support/junction_windows.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

class DeleteDocsWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.filePath(QStringLiteral("DwnTemp"));
    outside = dir.filePath(QStringLiteral("outside"));
    for (const QString& folder : {root + QStringLiteral("/sub/deep"), outside})
      ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* file : {"/a.txt", "/sub/b.txt", "/sub/deep/c.txt"}) writeAll(root + file, "x");
    writeAll(outside + QStringLiteral("/precious.txt"), "keep");
  }

  QTemporaryDir dir;
  QString root;
  QString outside;
};

TEST_F(DeleteDocsWindows, RemovesTheTreeByHandles) {
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(DeleteDocsWindows, JunctionInsideGoesAsItselfNothingOutsideIsTouched) {
  if (!testing_support::makeJunction(root + QStringLiteral("/sub/link"), outside))
    GTEST_SKIP() << testing_support::kNoJunctions;
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(QFileInfo::exists(root));
  EXPECT_EQ(readAll(outside + QStringLiteral("/precious.txt")), "keep");
}

TEST_F(DeleteDocsWindows, JunctionGivenAsTheFolderGoesAsItself) {
  const QString link = dir.filePath(QStringLiteral("link"));
  if (!testing_support::makeJunction(link, outside)) GTEST_SKIP() << testing_support::kNoJunctions;
  EXPECT_EQ(m_delete_docs(link, false), 0);
  EXPECT_FALSE(QFileInfo::exists(link));
  EXPECT_EQ(readAll(outside + QStringLiteral("/precious.txt")), "keep");
}

// A file another program holds without sharing its removal cannot go: the walk says so and the
// folders above it stay, with continue-on-errors the rest goes.
TEST_F(DeleteDocsWindows, FileHeldWithoutSharingStaysAndIsReported) {
  const QString held = root + QStringLiteral("/sub/b.txt");
  const HANDLE handle =
      ::CreateFileW(QDir::toNativeSeparators(held).toStdWString().c_str(), GENERIC_READ, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_delete_docs(root, true), EBUSY);
  EXPECT_TRUE(QFileInfo::exists(held));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/sub/deep")));
  ::CloseHandle(handle);
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(QFileInfo::exists(root));
}

}  // namespace
