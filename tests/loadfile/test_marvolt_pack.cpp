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

// The command line speaks the usual language: help and version on standard output; a wrong command
// line told in one line, then where to look, on standard error with status 2. Nothing is made, and
// the access code is never taken from the command line.
TEST_F(MarvoltPack, HelpVersionAndUsageErrors) {
  const QByteArray help = QByteArray("Usage: ") + MARVOLT_PACK_EXE +
                          " [options] MAINFILE LOADFILE\n"
                          "Makes a Marvolt load file: enciphers MAINFILE into LOADFILE with the "
                          "access code.\n"
                          "The code is read from standard input (typed without echo when that is a "
                          "terminal),\n"
                          "never from the command line.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Displays help on commandline options.\n"
                          "  --help-all     Displays help including Qt specific options.\n"
                          "  -v, --version  Displays version information.\n"
                          "\n"
                          "Arguments:\n"
                          "  MAINFILE       the plain main file\n"
                          "  LOADFILE       the load file to make\n";
  const QByteArray version = "marvolt-pack " MARVOLT_VERSION "\n";
  const QByteArray hint = "Try 'marvolt-pack --help' for more information.\n";
  const QByteArray twoFiles = "marvolt-pack: needs two arguments, MAINFILE and LOADFILE\n" + hint;
  const QString mainFile = path("main.sql");
  const QString loadFile = path("load.sql");
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    QByteArray out;
    QByteArray err;
  };
  const Case cases[] = {
      {"--help", {"--help"}, 0, help, ""},
      {"-h before the files", {"-h", mainFile, loadFile}, 0, help, ""},
      {"--version", {"--version"}, 0, version, ""},
      {"-v after the files", {mainFile, loadFile, "-v"}, 0, version, ""},
      {"no arguments", {}, 2, "", twoFiles},
      {"one file", {mainFile}, 2, "", twoFiles},
      {"three files", {mainFile, loadFile, path("x")}, 2, "", twoFiles},
      {"the code as an option",
       {"--code=123456", mainFile, loadFile},
       2,
       "",
       "marvolt-pack: Unknown option 'code'.\n" + hint},
      {"two unknown options",
       {"-k", "--key", mainFile, loadFile},
       2,
       "",
       "marvolt-pack: Unknown options: k, key.\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ProcessRun run = pack(c.args, "123456\n");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.toStdString(), c.out.toStdString());
    EXPECT_EQ(run.err.toStdString(), c.err.toStdString());
    EXPECT_FALSE(QFileInfo::exists(loadFile));
  }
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
