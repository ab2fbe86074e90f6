#include "loadfile/picked_file.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

struct Case {
  const char* name;
  bool open;                                  // the file was opened (deciphered) at all
  std::function<void(const QString&)> after;  // what happens to its name before the removal
  PickedFile::Removal removal;
  QByteArray left;  // what its name holds afterwards ("" for nothing)
};

const Case kCases[] = {
    {"Untouched", true, [](const QString&) {}, PickedFile::Removal::Removed, ""},
    {"ReplacedByAnotherFile", true,
     [](const QString& path) {
       // Made while the first still exists, so it cannot be given the same file number.
       writeAll(path + QStringLiteral(".new"), "someone else's");
       ASSERT_TRUE(QFile::remove(path));
       ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
     },
     PickedFile::Removal::Replaced, "someone else's"},
    {"RemovedMeanwhile", true, [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
     PickedFile::Removal::NotThere, ""},
    {"NeverOpened", false, [](const QString&) {}, PickedFile::Removal::Replaced, "enciphered"},
};

class PickedFileWindows : public ::testing::TestWithParam<Case> {};

// The load file goes only while its name still names the file deciphered (its volume and file
// number), checked and removed through one handle.
TEST_P(PickedFileWindows, RemovesOnlyTheFileDeciphered) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("загрузка.sql"));
  writeAll(path, "enciphered");
  PickedFile picked;
  ASSERT_TRUE(picked.pick(path));
  if (GetParam().open) {
    ASSERT_TRUE(picked.openForReading().valid());
  }
  GetParam().after(path);

  int error = -1;
  EXPECT_EQ(picked.remove(error), GetParam().removal);
  EXPECT_EQ(error, 0);
  if (GetParam().left.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(path));
  } else {
    EXPECT_EQ(readAll(path), GetParam().left);
  }
}

INSTANTIATE_TEST_SUITE_P(Removal, PickedFileWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
