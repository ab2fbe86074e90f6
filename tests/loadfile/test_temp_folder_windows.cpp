#include "loadfile/temp_folder.h"

#include "support/junction_windows.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using testing_support::makeJunction;
using testing_support::writeAll;

namespace {

struct Case {
  const char* name;
  // Puts something in DwnTemp's place inside the Marvolt folder; false: cannot be tried here.
  std::function<bool(const QString& mvFolder, const QString& outside)> before;
  bool keptFile;  // the file that `before` left inside DwnTemp is still there
  // Under Wine, which keeps no access list set on a folder that exists already, a folder that
  // cannot be made private is replaced as anything else.
  bool keptUnderWine = keptFile;
};

bool underWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

const QString kInside = QStringLiteral("DwnTemp/left.txt");

const Case kCases[] = {
    {"Missing", [](const QString&, const QString&) { return true; }, false},
    {"PlainFileInItsPlace",
     [](const QString& mv, const QString&) {
       writeAll(mv + QStringLiteral("/DwnTemp"), "not a folder");
       return true;
     },
     false},
    // This user's own, made by another program: it inherits what the Marvolt folder grants to
    // others. It is made private, and what it holds may be the user's own: it stays.
    {"OwnFolderWithInheritedRights",
     [](const QString& mv, const QString&) {
       QDir().mkpath(mv + QStringLiteral("/DwnTemp"));
       writeAll(mv + u'/' + kInside, "x");
       return true;
     },
     true, false},
    {"OwnPrivateFolderFromBefore",
     [](const QString& mv, const QString&) {
       if (openTempFolder(mv).outcome != TempFolder::Outcome::Ready) return false;
       writeAll(mv + u'/' + kInside, "x");
       return true;
     },
     true},
    {"JunctionToAFolderOutside",
     [](const QString& mv, const QString& outside) {
       return makeJunction(mv + QStringLiteral("/DwnTemp"), outside);
     },
     false},
};

class TempFolderWindows : public ::testing::TestWithParam<Case> {};

TEST_P(TempFolderWindows, EndsAsThisUsersOwnRealFolder) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString mv = dir.filePath(QStringLiteral("Marvolt"));
  const QString outside = dir.filePath(QStringLiteral("outside"));
  ASSERT_TRUE(QDir().mkpath(mv));
  ASSERT_TRUE(QDir().mkpath(outside));
  writeAll(outside + QStringLiteral("/precious.txt"), "keep");
  if (!GetParam().before(mv, outside)) GTEST_SKIP() << testing_support::kNoJunctions;

  const TempFolder temp = openTempFolder(mv);
  ASSERT_EQ(temp.outcome, TempFolder::Outcome::Ready);
  EXPECT_TRUE(isOwnPrivateFolder(temp.fd.get()));
  const DWORD attributes = ::GetFileAttributesW(
      QDir::toNativeSeparators(mv + QStringLiteral("/DwnTemp")).toStdWString().c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(QFile::exists(mv + u'/' + kInside),
            underWine() ? GetParam().keptUnderWine : GetParam().keptFile);
  // Nothing the junction pointed at was touched.
  EXPECT_EQ(testing_support::readAll(outside + QStringLiteral("/precious.txt")), "keep");
}

INSTANTIATE_TEST_SUITE_P(InItsPlace, TempFolderWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
