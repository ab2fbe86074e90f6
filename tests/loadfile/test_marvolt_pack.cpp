#include "loadfile/cipher.h"

#include "loadfile/cipher_test_util.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

testing_support::ProcessRun pack(const QStringList& args, const QByteArray& input) {
  return testing_support::runProcess(QStringLiteral(MARVOLT_PACK_EXE), args, input);
}

class MarvoltPack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    writeAll(path("main.sql"), cipher_test::randomBytes(1'000'033, 5));
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

// The code is read as the loader reads the field: trimmed; the key is shaped the same way.
TEST_F(MarvoltPack, OutputEqualsOpensslForTheTrimmedCode) {
  const char* codes[] = {"1a2B3c", "abcdefghijklmnopqrst", "ключ доступа 123"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    const testing_support::ProcessRun run =
        pack({path("main.sql"), path("load.sql")}, QByteArray(" \t") + code + " \n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(cipher_test::opensslEnc(false, shapeAesKey(QString::fromUtf8(code)),
                                        path("main.sql"), path("openssl.sql")));
    EXPECT_TRUE(readAll(path("load.sql")) == readAll(path("openssl.sql")));
  }
}

TEST_F(MarvoltPack, UsageErrors) {
  EXPECT_EQ(pack({}, "123456\n").exitCode, 2);
  EXPECT_EQ(pack({path("main.sql")}, "123456\n").exitCode, 2);
  EXPECT_EQ(pack({path("main.sql"), path("load.sql"), path("x")}, "123456\n").exitCode, 2);
  EXPECT_FALSE(QFileInfo::exists(path("load.sql")));
}

TEST_F(MarvoltPack, FailuresLeaveNoOutput) {
  struct Case {
    const char* name;
    QString mainFile;
    QString loadFile;
    QByteArray input;
  };
  const Case cases[] = {
      {"no main file", path("none.sql"), path("load.sql"), "123456\n"},
      {"no output folder", path("main.sql"), path("no/load.sql"), "123456\n"},
      {"empty code", path("main.sql"), path("load.sql"), "   \n"},
      {"no input", path("main.sql"), path("load.sql"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ProcessRun run = pack({c.mainFile, c.loadFile}, c.input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.loadFile));
  }
}

}  // namespace
