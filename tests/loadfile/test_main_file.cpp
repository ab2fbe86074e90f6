// The main file's header checked against the access code and the password typed: line ends, the
// byte-order mark, letter case, long lines and characters outside the Basic Multilingual Plane.
// The main file without a name is tested in test_main_file_posix.cpp (and the Windows form in
// test_main_file_windows.cpp).
#include "loadfile/main_file.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::writeAll;

namespace {

// Line 2's first fourteen characters are "Пароль клиента".
const QByteArray kLine1 = "Код доступа: AB12cd";
// The password is whatever follows those fourteen characters, here "Секрет42"; a trailing space
// becomes part of it.
const QByteArray kLine2 =
    "Пароль клиента"
    "Секрет42";
const QByteArray kLine3 = "Дата начала: 2024-03-15";
// Every line ends in LF here; the cases that test other line ends build the header from the lines
// themselves.
const QByteArray kHeader = kLine1 + "\n" + kLine2 + "\n" + kLine3 + "\n";
const QDate kDate(2024, 3, 15);

struct HeaderCase {
  const char* name;
  QByteArray content;
  const char* code;
  const char* password;
  HeaderOutcome outcome;
};

TEST(CheckMainFileHeader, Table) {
  const QByteArray other = "\nsection\n";
  const HeaderCase cases[] = {
      {"LF", kHeader + other, "AB12cd", "Секрет42", HeaderOutcome::Ok},
      {"CRLF", kLine1 + "\r\n" + kLine2 + "\r\n" + kLine3 + "\r\n", "AB12cd", "Секрет42",
       HeaderOutcome::Ok},
      {"CR only", kLine1 + "\r" + kLine2 + "\r" + kLine3, "AB12cd", "Секрет42", HeaderOutcome::Ok},
      {"BOM", "\xEF\xBB\xBF" + kHeader, "AB12cd", "Секрет42", HeaderOutcome::Ok},
      {"code in other case", kHeader, "ab12CD", "Секрет42", HeaderOutcome::Ok},
      {"Cyrillic password in other case", kHeader, "AB12cd", "сЕКРЕТ42", HeaderOutcome::Ok},
      {"invalid UTF-8 before the code", "\xFF\xFE " + kHeader, "AB12cd", "Секрет42",
       HeaderOutcome::Ok},
      {"wrong code", kHeader, "AB12ce", "Секрет42", HeaderOutcome::WrongAccessCode},
      {"longer code never passes", kHeader, "AB12cd7", "Секрет42", HeaderOutcome::WrongAccessCode},
      {"shorter code, line 1 exactly it", "abc\n" + kLine2 + "\n" + kLine3, "ABC", "Секрет42",
       HeaderOutcome::Ok},
      {"shorter code, line 1 longer", "xabc\n" + kLine2 + "\n" + kLine3, "abc", "Секрет42",
       HeaderOutcome::WrongAccessCode},
      {"wrong password", kHeader, "AB12cd", "Секрет43", HeaderOutcome::WrongPassword},
      {"both wrong: the code is told", kHeader, "AB12ce", "Секрет43",
       HeaderOutcome::WrongAccessCode},
      {"space after the password", kLine1 + "\n" + kLine2 + " \n" + kLine3, "AB12cd", "Секрет42",
       HeaderOutcome::WrongPassword},
      {"line 2 of 14 characters", kLine1 + "\nПароль клиента\n" + kLine3, "AB12cd", "x",
       HeaderOutcome::WrongPassword},
      {"empty file", "", "AB12cd", "Секрет42", HeaderOutcome::WrongAccessCode},
      {"no line 3", kLine1 + "\n" + kLine2 + "\n", "AB12cd", "Секрет42",
       HeaderOutcome::BadStartDate},
      {"no such day", kLine1 + "\n" + kLine2 + "\nДата: 2023-02-29", "AB12cd", "Секрет42",
       HeaderOutcome::BadStartDate},
      {"other date form", kLine1 + "\n" + kLine2 + "\nДата: 15.03.2024", "AB12cd", "Секрет42",
       HeaderOutcome::BadStartDate},
      {"date not at the end", kLine1 + "\n" + kLine2 + "\n2024-03-15 ", "AB12cd", "Секрет42",
       HeaderOutcome::BadStartDate},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("main.sql"));
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path, c.content);
    const HeaderCheck check =
        checkMainFileHeader(path, QString::fromUtf8(c.code), QString::fromUtf8(c.password));
    EXPECT_EQ(check.outcome, c.outcome);
    // startDate is valid only on Ok and invalid for every other outcome.
    if (c.outcome == HeaderOutcome::Ok) {
      EXPECT_EQ(check.startDate, kDate);
    } else {
      EXPECT_FALSE(check.startDate.isValid());
    }
  }
}

// A header line is judged by its content whatever its length: lines of 8 KiB and a few bytes and
// of a few MiB pass and fail exactly as short ones, with and without a line end at the very end.
TEST(CheckMainFileHeader, LongLinesAreJudgedAsShortOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("main.sql"));
  // 0, just past 8 KiB, and 3 MiB.
  for (const qsizetype length : {qsizetype(0), qsizetype(8 * 1024 + 3), qsizetype(3 << 20)}) {
    // Padding in Cyrillic and in ASCII, so that the lines are long in bytes and in characters.
    const QByteArray pad = QByteArray("Ж").repeated(length / 4) + QByteArray(length / 2, '-');
    // The typed padding is lowercase while the file's is not, so the long password cases also test
    // case-insensitive matching.
    const QString typedPad = QString::fromUtf8(pad).toLower();
    const struct {
      const char* name;
      QByteArray content;
      QString code, password;
      HeaderOutcome outcome;
    } cases[] = {
        {"long line 1", pad + kHeader, "AB12cd", "Секрет42", HeaderOutcome::Ok},
        {"long line 1, another code", pad + kHeader, "AB12ce", "Секрет42",
         HeaderOutcome::WrongAccessCode},
        {"long line 1, the code inside it only", kLine1 + pad + "x\n" + kLine2 + "\n" + kLine3,
         "AB12cd", "Секрет42", HeaderOutcome::WrongAccessCode},
        {"long line 1 and nothing else", pad + "AB12cd", "AB12cd", "Секрет42",
         HeaderOutcome::WrongPassword},
        {"long password", kLine1 + "\n" + kLine2 + pad + "\n" + kLine3, "AB12cd",
         "секрет42" + typedPad, HeaderOutcome::Ok},
        {"long password, one more character typed", kLine1 + "\n" + kLine2 + pad + "\n" + kLine3,
         "AB12cd", "Секрет42" + typedPad + "ж", HeaderOutcome::WrongPassword},
        {"long line 2, a short password typed", kLine1 + "\n" + kLine2 + pad + "x\n" + kLine3,
         "AB12cd", "Секрет42", HeaderOutcome::WrongPassword},
        {"long line 3", kLine1 + "\n" + kLine2 + "\n" + pad + kLine3, "AB12cd", "Секрет42",
         HeaderOutcome::Ok},
        {"long line 3 without a line end", kLine1 + "\n" + kLine2 + "\n" + pad + kLine3, "AB12cd",
         "Секрет42", HeaderOutcome::Ok},
        {"long line 3, no such day", kLine1 + "\n" + kLine2 + "\n" + pad + "2023-02-29", "AB12cd",
         "Секрет42", HeaderOutcome::BadStartDate},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length));
      writeAll(path, c.content);
      const HeaderCheck check = checkMainFileHeader(path, c.code, c.password);
      EXPECT_EQ(check.outcome, c.outcome);
      EXPECT_EQ(check.startDate, c.outcome == HeaderOutcome::Ok ? kDate : QDate());
    }
  }
}

// Characters outside the Basic Multilingual Plane count as one character each.
TEST(CheckMainFileHeader, CountsCodePointsNotUtf16Units) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("main.sql"));
  // Four UTF-8 bytes but two UTF-16 units.
  const QByteArray emoji = "\xF0\x9F\x98\x80";  // U+1F600
  QByteArray fourteen;
  // Fourteen emoji are 14 characters but 28 UTF-16 units, so "pw" plus an emoji is the password
  // only if code points are counted.
  for (int i = 0; i < 14; ++i) fourteen += emoji;
  writeAll(path, "header " + emoji + emoji + "12cd\n" + fourteen + "pw" + emoji + "\n" + emoji +
                     "2024-02-29\n");

  // Typed in other letter case than the file, which must still match; 2024-02-29 is a real leap
  // day.
  const HeaderCheck check = checkMainFileHeader(path, QString::fromUtf8(emoji + emoji + "12CD"),
                                                QString::fromUtf8("PW" + emoji));
  EXPECT_EQ(check.outcome, HeaderOutcome::Ok);
  EXPECT_EQ(check.startDate, QDate(2024, 2, 29));
}

TEST(CheckMainFileHeader, MissingFileIsUnreadable) {
  QTemporaryDir dir;
  // An absent file is Unreadable, not a wrong code.
  EXPECT_EQ(checkMainFileHeader(dir.filePath(QStringLiteral("none.sql")), "AB12cd", "pw").outcome,
            HeaderOutcome::Unreadable);
}

}  // namespace
