/*
 * Runs the marvolt-pack executable as a child process, gives it the access code on standard input,
 * and judges it only by exit status, standard output, standard error and the files left behind.
 * The MarvoltPack fixture holds a main file of random bytes; its tests check the output against
 * openssl enc, the command-line help and usage errors, and that failed runs leave no load file.
 * The MarvoltPackCheck fixture adds an installation with a database. Its tests cover the --check
 * report, the refusal to pack what the load would reject unless --force is given, and the format 2
 * round trip and seal check. The main-file variants come from fullMainFile by replacing one known
 * statement or the header.
 */
#include "loadfile/cipher.h"
#include "loadfile/format2.h"

#include "loadfile/cipher_test_util.h"
#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::printed;
using testing_support::readAll;
using testing_support::writeAll;

namespace {

// Every test reaches the packer through this helper, so each case is a separate process with its
// own arguments and standard input.
testing_support::ProcessRun pack(const QStringList& args, const QByteArray& input) {
  return testing_support::runProcess(QStringLiteral(MARVOLT_PACK_EXE), args, input);
}

// Each test gets a fresh temporary folder, so load.sql from an earlier test never shows up in a
// later one.
class MarvoltPack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The length is 16·62502 + 1, one byte past a whole number of 16-byte AES blocks, so the last
    // block is a partial one.
    writeAll(path("main.sql"), cipher_test::randomBytes(1'000'033, 5));
  }
  // Names are Latin-1 and are joined onto the temporary folder, so every file a test touches lies
  // inside it.
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

// The code is read as the loader reads the field: trimmed; the key is shaped the same way. The
// main file is random bytes, which the load would refuse: --force packs it all the same.
TEST_F(MarvoltPack, OutputEqualsOpensslForTheTrimmedCode) {
  // The codes are mixed case, twenty letters, and Cyrillic with inner spaces; trimming strips only
  // the outer whitespace, so inner spaces stay part of the code.
  const char* codes[] = {"1a2B3c", "abcdefghijklmnopqrst", "ключ доступа 123"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    const testing_support::ProcessRun run =
        pack({"--force", path("main.sql"), path("load.sql")}, QByteArray(" \t") + code + " \n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The reference is made by openssl from the same main file, with a key shaped from the bare
    // code.
    ASSERT_TRUE(cipher_test::opensslEnc(false, shapeAesKey(QString::fromUtf8(code)),
                                        path("main.sql"), path("openssl.sql")));
    // EXPECT_TRUE on == keeps a failure from printing two files of about a megabyte each.
    EXPECT_TRUE(readAll(path("load.sql")) == readAll(path("openssl.sql")));
  }
}

// The command line speaks the usual language: help and version on standard output; a wrong command
// line told in one line, then where to look, on standard error with status 2. Nothing is made, and
// the access code is never taken from the command line.
TEST_F(MarvoltPack, HelpVersionAndUsageErrors) {
  // The whole help text is compared byte for byte. It is built from shared pieces and the
  // executable path in native separators, so a change in any option line breaks this case.
  const QByteArray help =
      specified::kHelpUsage + QDir::toNativeSeparators(QStringLiteral(MARVOLT_PACK_EXE)).toUtf8() +
      " [параметры] MAINFILE LOADFILE\n"
      "Делает загрузочный файл Marvolt: шифрует MAINFILE в LOADFILE кодом доступа, проверив\n"
      "MAINFILE так, как его читает загрузка (файл, который загрузка отвергнет, не "
      "упаковывается).\n"
      "Код читается со стандартного ввода (с терминала — без эха), никогда из командной строки.\n"
      "\n" +
      specified::kHelpOptions + testing_support::helpOptionLine(23) +
      "  --help-all           Вывод справки с особыми параметрами Qt.\n"
      "  -v, --version        Показать сведения о версии.\n"
      "  --check              только проверить MAINFILE или загрузочный файл формата 2\n"
      "                       с кодом; ничего не создается\n"
      "  --force              упаковать основной файл, не прошедший проверку\n"
      "  --schema <DATABASE>  компилировать SQL-блоки по этой базе данных\n"
      "  --format <N>         формат загрузочного файла: 1 (по умолчанию) или 2\n"
      "\n" +
      specified::kHelpArguments +
      "  MAINFILE             основной файл в открытом виде\n"
      "  LOADFILE             создаваемый загрузочный файл (не с --check)\n";
  const QByteArray version = "marvolt-pack " MARVOLT_VERSION "\n";
  const QByteArray hint = "Справка: marvolt-pack --help\n";
  // A wrong file count gives exactly two lines on standard error: the fault, then the hint.
  const QByteArray twoFiles = "marvolt-pack: нужны два аргумента: MAINFILE и LOADFILE\n" + hint;
  const QString mainFile = path("main.sql");
  const QString loadFile = path("load.sql");
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    QByteArray out;
    QByteArray err;
  };
  // "-h before the files" and "-v after the files" show that help and version win wherever they
  // stand. "--code=" is refused as an unknown option, which is what keeps the code off the command
  // line.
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
       "marvolt-pack: Неизвестный параметр «code».\n" + hint},
      {"two unknown options",
       {"-k", "--key", mainFile, loadFile},
       2,
       "",
       "marvolt-pack: Неизвестные параметры: k, key.\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case still offers a valid code on standard input, so a missing load file shows the
    // command line stopped the run, not a lack of code.
    const testing_support::ProcessRun run = pack(c.args, "123456\n");
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Comparing as std::string makes a failure print readable text instead of byte arrays.
    EXPECT_EQ(run.out.toStdString(), printed(c.out).toStdString());
    EXPECT_EQ(run.err.toStdString(), printed(c.err).toStdString());
    EXPECT_FALSE(QFileInfo::exists(loadFile));
  }
}

// Only the shape of the error is checked here: status 2, two lines ending in the hint, and nothing
// on standard output. The cases include --check with an extra file, --check with --force, --schema
// with no value, --format 3 and --check with --format 2.
TEST_F(MarvoltPack, UsageErrors) {
  const QStringList cases[] = {
      {},
      {path("main.sql")},
      {path("main.sql"), path("load.sql"), path("x")},
      {"--check"},
      {"--check", path("main.sql"), path("load.sql")},
      {"--check", "--force", path("main.sql")},
      {"--schema", path("main.sql"), path("load.sql")},
      {"--schema=", path("main.sql"), path("load.sql")},
      {path("main.sql"), path("load.sql"), "--schema"},
      {"--bogus", path("main.sql"), path("load.sql")},
      {"--format", "3", path("main.sql"), path("load.sql")},
      {"--format=", path("main.sql"), path("load.sql")},
      {"--check", "--format", "2", path("main.sql")},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const testing_support::ProcessRun run = pack(args, "123456\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.endsWith(printed(QByteArray("\nСправка: marvolt-pack --help\n"))));
    // One line for the fault plus the hint line: a second line of detail would fail this.
    EXPECT_EQ(run.err.count('\n'), 2);
    EXPECT_TRUE(run.out.isEmpty());
  }
  // Checked once after all cases, since no case may create the load file.
  EXPECT_FALSE(QFileInfo::exists(path("load.sql")));
}

// Failures that come after the command line is accepted exit with 1, not 2. --force keeps the
// random main file from being refused, so each case fails for its own reason.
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
    const testing_support::ProcessRun run = pack({"--force", c.mainFile, c.loadFile}, c.input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(c.loadFile));
  }
}

using testing_support::fullMainFile;
using testing_support::MarvoltInstall;

// The whole report on a main file whose adv_money block has a syntax error, checked without a
// database. After the header: the fund list, the prices, then four lines to a block; the tree
// view's begin line ends the career block.
QString syntaxErrorReport() {
  // i is the zero-based block index and the report shows i + 1; line(0, 4, 6, ...) gives "1. <name
  // of block 0>: строки 4–6, ...".
  const auto line = [](int i, int from, int to, const char* what) {
    return QStringLiteral("%1. %2: строки %3–%4, %5.\n")
        .arg(QString::number(i + 1), specified::name(i), QString::number(from), QString::number(to),
             QString::fromUtf8(what));
  };
  QString out = QStringLiteral(
      "Заголовок: три строки, пароль и дата начала загрузки 2024-06-10 на месте; код доступа не "
      "проверялся.\n");
  out += line(0, 4, 6, "строк данных: 1") + line(1, 7, 10, "строк данных: 2") +
         line(2, 11, 14, "операторов SQL: 1") + line(3, 15, 18, "операторов SQL: 1");
  for (int i = 4; i < specified::kCount; ++i) {
    const int from = 18 + 4 * (i - 4);
    out += line(i, from, from + 3, "операторов SQL: 1");
    // The failure line comes right after block 6's line, and the loop still lists every later
    // block.
    if (i == 6)
      out += "   Сбой в строке 28: " + specified::errorPrefix(6) +
             "near \"INSER\": syntax error (1).\n";
  }
  return out +
         "База данных не указана: у операторов SQL проверены только синтаксис и запрещенные "
         "команды.\n" +
         specified::checkStopsAt(6, 28) + "\n";
}

QByteArray withSyntaxError() {
  QByteArray text = fullMainFile();
  // The statement must appear in fullMainFile exactly as written; if it did not, replace would
  // change nothing and the expected report would not match.
  text.replace("INSERT INTO notes VALUES ('7');", "INSER INTO notes VALUES ('7');");
  return text;
}

// The adv_money block makes a table, then does what the sandbox refuses, on line 28.
QByteArray withRefusalAfterCreate(const QByteArray& refused) {
  QByteArray text = fullMainFile();
  text.replace("INSERT INTO notes VALUES ('7');", "CREATE TABLE made (x); " + refused);
  return text;
}

// The same sections after another header.
QByteArray withHeader(const QByteArray& header) {
  const QByteArray text = fullMainFile();
  // Everything from the first data section on is kept, so only the three header lines differ.
  return header + text.mid(text.indexOf("fund_lookup DATA"));
}

// The installation is created inside the temporary folder and gives dbPath for --schema and for
// the checks that the database is left unchanged.
class MarvoltPackCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(install.create(dir.path()));
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
  MarvoltInstall install;  // its database has the tables the SQL blocks write
};

TEST_F(MarvoltPackCheck, ChecksLikeTheLoad) {
  struct Case {
    const char* name;
    QByteArray main;
    bool schema;  // compiled against the installation's database
    int exitCode;
    QString line;  // a whole line of the report, or the whole report
    QString verdict;
  };
  const QString passes = specified::kCheckPasses + "\n";
  const QString noStart = QStringLiteral("Итог: загрузка не начнется: заголовок файла неверен.\n");
  const QString noPassword = QStringLiteral(
      "Заголовок, строка 2: нет пароля с 15-го символа (или вокруг него пробелы): его нельзя "
      "ввести.\n");
  const QString stopsAtTreeview = specified::checkStopsAt(4, 21) + "\n";
  const QString refusedInMoney =
      "\n   Сбой в строке 28: " + specified::errorPrefix(6) + "not authorized (23).\n";
  const QString stopsAtMoney = specified::checkStopsAt(6, 28) + "\n";
  // Each case names a text that must appear anywhere in the report and a verdict the report must
  // end with.
  const Case cases[] = {
      {"a syntax error", withSyntaxError(), false, 1, syntaxErrorReport(), {}},
      {"clean", fullMainFile(), true, 0, {}, passes},
      // Without a database a missing table cannot be told from one the database has.
      {"a missing table, no database", fullMainFile(5), false, 0, {}, passes},
      {"a missing table", fullMainFile(5), true, 1,
       "\n   Сбой в строке 21: " + specified::errorPrefix(4) +
           "no such table: no_such_table (1).\n",
       stopsAtTreeview},
      // A refusal needs no schema, also once an earlier statement changed it.
      {"a refused statement after a schema change, no database",
       withRefusalAfterCreate("ATTACH 'other.sqlite' AS o;"), false, 1, refusedInMoney,
       stopsAtMoney},
      {"a trigger on the share prices, checked against the database",
       withRefusalAfterCreate(
           "CREATE TRIGGER t BEFORE INSERT ON share_price BEGIN SELECT RAISE(IGNORE); END;"),
       true, 1, refusedInMoney, stopsAtMoney},
      {"two lines", "header AB12CD\n12345678901234Пароль-1\n", false, 1,
       "Заголовок: в файле меньше трех строк.\n", noStart},
      {"no password", withHeader("header AB12CD\n12345678901234\nstart 2024-06-10\n"), false, 1,
       noPassword, noStart},
      {"a password with a space after it",
       withHeader("header AB12CD\n12345678901234Пароль-1 \nstart 2024-06-10\n"), false, 1,
       noPassword, noStart},
      // Judged by their content, whatever their length.
      {"header lines of 3 MiB",
       withHeader(QByteArray(3 << 20, '-') + "header AB12CD\n12345678901234" +
                  QByteArray(3 << 20, 'p') + "\n" + QByteArray(3 << 20, '-') +
                  "start 2024-06-10\n"),
       false, 0,
       "Заголовок: три строки, пароль и дата начала загрузки 2024-06-10 на месте; код доступа не "
       "проверялся.\n",
       passes},
      {"a password of 9 KiB with a space after it",
       withHeader("header AB12CD\n12345678901234" + QByteArray(9 << 10, 'p') +
                  " \nstart 2024-06-10\n"),
       false, 1, noPassword, noStart},
      {"an SQL line not in UTF-8",
       [] {
         // 0xC6 is a UTF-8 lead byte, but the quote that follows is not a continuation byte, so
         // the line is not valid UTF-8.
         QByteArray text = fullMainFile();
         text.replace("INSERT INTO notes VALUES ('7');", "INSERT INTO notes VALUES ('\xC6');");
         return text;
       }(),
       false, 1,
       "\n   Сбой в строке 28: " +
           specified::lineFault(specified::name(6), 28, specified::kNotUtf8) + "\n",
       stopsAtMoney},
      // The load refuses it in its first module, before anything is written.
      {"a section beginning inside another",
       [] {
         QByteArray text = fullMainFile();
         text.replace("INSERT INTO notes VALUES ('3');",
                      "INSERT INTO notes VALUES ('3'); -- Table rating OK");
         return text;
       }(),
       false, 1,
       "\n   Сбой в строке 13: " +
           specified::sectionInside(specified::name(specified::kCount - 1), 13, specified::name(2),
                                    11, 14) +
           "\n",
       specified::checkStopsAt(0, 13) + "\n"},
      {"a start date that does not exist",
       withHeader("header AB12CD\n12345678901234Пароль-1\nstart 2024-02-30\n"), false, 1,
       "Заголовок, строка 3: В загрузочном файле не указана верная дата начала загрузки "
       "данных.\n",
       noStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path("main.txt"), c.main);
    // The database bytes are taken before the run; the comparison after it shows that --check with
    // --schema leaves the database as it was.
    const QByteArray database = readAll(install.dbPath);
    QStringList args{"--check", path("main.txt")};
    if (c.schema) args << "--schema" << install.dbPath;
    // No code is given on standard input: checking a plain main file reports the code as not
    // checked.
    const testing_support::ProcessRun run = pack(args, {});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString();
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(printed(c.line))) << run.out.toStdString();
    EXPECT_TRUE(out.endsWith(printed(c.verdict))) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(readAll(install.dbPath), database);
    EXPECT_FALSE(QFileInfo::exists(install.dbPath + "-journal"));
  }
  // The whole report, once.
  writeAll(path("main.txt"), withSyntaxError());
  // Exact equality for the one full report, since the cases above only look for a contained line.
  EXPECT_EQ(pack({"--check", path("main.txt")}, {}).out, printed(syntaxErrorReport().toUtf8()));
}

// Here the code comes on standard input, so the header's first line is checked against it;
// firstLine left null marks the case where the database cannot be opened.
TEST_F(MarvoltPackCheck, RefusesToPackWhatTheLoadWouldRejectUnlessForced) {
  struct Case {
    const char* name;
    QByteArray main;
    QStringList options;
    QByteArray code;
    int exitCode;
    const char* err;
    const char* firstLine;
  };
  // With a code given, the header line reports the code as correct, unlike the --check runs
  // without one.
  const char* okHeader =
      "Заголовок: три строки, пароль и дата начала загрузки 2024-06-10 на месте, код доступа "
      "верен.";
  const Case cases[] = {
      {"clean", fullMainFile(), {}, "AB12CD\n", 0, "", okHeader},
      {"a syntax error",
       withSyntaxError(),
       {},
       "AB12CD\n",
       1,
       "marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
       okHeader},
      {"a syntax error, forced",
       withSyntaxError(),
       {"--force"},
       "AB12CD\n",
       0,
       "marvolt-pack: загрузка отвергнет этот файл; упакован, как требует --force\n",
       okHeader},
      // The packer knows the code: a first line that does not end with it fails the load.
      {"another code",
       fullMainFile(),
       {},
       "ZZ99ZZ\n",
       1,
       "marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
       "Заголовок, строка 1: не оканчивается кодом доступа."},
      {"a refused statement after a schema change, no database",
       withRefusalAfterCreate("ATTACH 'other.sqlite' AS o;"),
       {},
       "AB12CD\n",
       1,
       "marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
       okHeader},
      {"a missing table, checked against the database",
       fullMainFile(5),
       {"--schema", install.dbPath},
       "AB12CD\n",
       1,
       "marvolt-pack: загрузка отвергнет этот файл; он не упакован (--force упакует)\n",
       okHeader},
      {"no such database",
       fullMainFile(),
       {"--schema", path("none.sqlite")},
       "AB12CD\n",
       1,
       "",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path("main.txt"), c.main);
    // Removed before each case, so the existence check below reflects only this run.
    QFile::remove(path("load.sql"));
    const testing_support::ProcessRun run =
        pack(c.options + QStringList{path("main.txt"), path("load.sql")}, c.code);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // A load file appears exactly when the exit status is 0, which covers both the forced pack and
    // the refusal.
    EXPECT_EQ(QFileInfo::exists(path("load.sql")), c.exitCode == 0);
    if (c.firstLine == nullptr) {
      // Never made by the check: a database is only ever opened.
      EXPECT_EQ(QString::fromUtf8(run.err),
                printed("marvolt-pack: не удалось открыть базу данных " + path("none.sqlite") +
                        ": unable to open database file\n"));
      EXPECT_FALSE(QFileInfo::exists(path("none.sqlite")));
      EXPECT_TRUE(run.out.isEmpty());
      continue;
    }
    EXPECT_EQ(QString::fromUtf8(run.err), printed(QString::fromUtf8(c.err)));
    EXPECT_TRUE(
        QString::fromUtf8(run.out).startsWith(printed(QString::fromUtf8(c.firstLine) + "\n")))
        << run.out.toStdString();
  }
}

}  // namespace

namespace {

// Packed as format 2, the main file comes back whole with the code; --check verifies the seal
// with the code, then checks the main file inside as it checks a plain one.
TEST_F(MarvoltPackCheck, Format2RoundTripsAndItsCheckVerifiesTheSeal) {
  // Format 2 is packed from a clean main file, and the code is given with spaces around it that
  // trimming removes.
  writeAll(path("main.txt"), fullMainFile());
  const QString load = path("load.sql");
  const testing_support::ProcessRun packed =
      pack({"--format", "2", path("main.txt"), load}, " AB12CD \n");
  ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
  const QByteArray sealed = readAll(load);
  // The nine leading bytes are the readable tag "MVLOAD", CR LF and the format byte 2.
  ASSERT_TRUE(sealed.startsWith("MVLOAD\r\n\x02"));
  // The parameters that cost a guess what the README says.
  EXPECT_EQ(sealed.sliced(9, 9).toHex(), QByteArray("110000000800000001"));
  {
    QFile in(load);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray back;
    // Deciphering streams the plaintext in chunks to the callback; appending them all must give
    // back the main file byte for byte.
    EXPECT_EQ(format2::decipher(MarvoltInstall::kCode, in, in.size(),
                                [&back](const char* d, qint64 n) {
                                  back.append(d, n);
                                  return true;
                                }),
              format2::Outcome::Done);
    EXPECT_TRUE(back == fullMainFile());
  }

  const QString refused = QStringLiteral(
      "Загрузочный файл: формат 2; код доступа не подходит, или файл поврежден или изменен.\n");
  QByteArray changed = sealed;
  // Flipping one bit of byte 100 must be caught by the seal and reported like a wrong code.
  changed[100] = static_cast<char>(changed[100] ^ 0x04);
  QByteArray absurd = sealed;
  // Byte 9 is the first parameter byte; setting it to 40 must be refused with the limits message
  // before any deciphering.
  absurd[9] = 40;
  struct Case {
    const char* name;
    QByteArray file;
    QByteArray code;
    int exitCode;
    QString out;  // its beginning
  };
  const Case cases[] = {
      {"as packed", sealed, "AB12CD\n", 0,
       specified::kFormat2Verified +
           "\n"
           "Заголовок: три строки, пароль и дата начала загрузки 2024-06-10 на месте, код доступа "
           "верен.\n1. Список линий/фондов: строки 4–6, строк данных: 1.\n"},
      {"a wrong code", sealed, "AB12CE\n", 1, refused},
      {"a changed byte", changed, "AB12CD\n", 1, refused},
      {"absurd scrypt parameters", absurd, "AB12CD\n", 1,
       "Загрузочный файл: формат 2; параметры scrypt за пределами допустимого (памяти не более "
       "256 МиБ, N·r·p не более 4194304): файл поврежден или изменен.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(load, c.file);
    const testing_support::ProcessRun run = pack({"--check", load}, c.code);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.startsWith(printed(c.out))) << run.out.toStdString();
    // A failure report is exactly the one line: nothing of the main file's check follows it.
    if (c.exitCode != 0) {
      EXPECT_EQ(out, printed(c.out));
    }
    // --check never rewrites the load file, whether or not the seal holds.
    EXPECT_EQ(readAll(load), c.file);
  }
}

}  // namespace
