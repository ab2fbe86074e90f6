#include "loadfile/delete_docs.h"
#include "loadfile/file_name.h"
#include "loadfile/windows_file.h"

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

// As on Unix, where a file's own mode does not keep it from being removed.
TEST_F(DeleteDocsWindows, ReadOnlyFilesGoToo) {
  const QString file = root + QStringLiteral("/sub/b.txt");
  ASSERT_TRUE(::SetFileAttributesW(QDir::toNativeSeparators(file).toStdWString().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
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

namespace {

// A read-only file in DwnTemp that is a hard link of one outside: removed, while the file under
// the other name keeps its read-only attribute (the removal never clears it on the file).
TEST_F(DeleteDocsWindows, AReadOnlyHardLinkGoesWithoutChangingTheOtherName) {
  const QString kept = outside + QStringLiteral("/read-only.txt");
  writeAll(kept, "keep");
  ASSERT_TRUE(
      ::SetFileAttributesW(reinterpret_cast<LPCWSTR>(kept.utf16()), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateHardLinkW(
      reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(root + "/linked.txt").utf16()),
      reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(kept).utf16()), nullptr));
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(QFileInfo::exists(root));
  const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<LPCWSTR>(kept.utf16()));
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(readAll(kept), "keep");
  ::SetFileAttributesW(reinterpret_cast<LPCWSTR>(kept.utf16()), FILE_ATTRIBUTE_NORMAL);
}

// A path too long for an NT path's 16-bit length is refused, never wrapped into a shorter one.
TEST(WindowsFile, APathTooLongForWindowsIsRefused) {
  const QString path = QStringLiteral("C:\\") + QString(33000, QLatin1Char('a'));
  DWORD error = 0;
  const int fd =
      winfile::openAt(-1, path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ, FILE_OPEN, 0, error);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(winfile::errnoOf(error), ENAMETOOLONG);
}

}  // namespace

// Names Windows allows that UTF-8 cannot hold, or that a conversion would change: each comes back
// exactly, so it can be opened and removed again.
TEST(WindowsFileNames, EveryNameComesBackAsItWas) {
  const struct {
    const char* what;
    QString name;
  } cases[] = {
      {"Cyrillic", QStringLiteral("загрузка.sql")},
      {"a leading byte order mark", QString(QChar(0xFEFF)) + QStringLiteral("load.sql")},
      {"an unpaired high surrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")},
      {"an unpaired low surrogate", QString(QChar(0xDC00))},
      {"a surrogate pair", QString::fromUcs4(U"\U0001F600.sql")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = fileNameBytes(c.name);
    EXPECT_EQ(fileNameText(bytes), c.name);
    EXPECT_EQ(fileNameText(bytes).size(), c.name.size());
  }
}

// A name the walk lists is handed back to the file calls unchanged: one that begins with a byte
// order mark (which a UTF-16 decoder would take as one and drop) is removed like any other.
TEST_F(DeleteDocsWindows, ANameBeginningWithAByteOrderMarkGoes) {
  const QString name = root + QStringLiteral("/sub/") + QChar(0xFEFF) + QStringLiteral("bom.txt");
  writeAll(name, "x");
  ASSERT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(m_delete_docs(root, false), 0);
  EXPECT_FALSE(QFileInfo::exists(root));
}
