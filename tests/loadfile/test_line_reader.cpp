#include "import/data_line.h"
#include "loadfile/line_reader.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunk = 1 << 20;  // the reader's chunk size

std::vector<QByteArray> readAllLines(const QByteArray& content,
                                     std::vector<qint64>* numbers = nullptr) {
  QTemporaryDir dir;
  const QString path = dir.filePath("main.txt");
  testing_support::writeAll(path, content);
  LineReader reader(path);
  EXPECT_TRUE(reader.open());
  std::vector<QByteArray> lines;
  QByteArrayView line;
  while (reader.readLine(line)) {
    lines.push_back(line.toByteArray());
    if (numbers) numbers->push_back(reader.lineNumber());
  }
  EXPECT_FALSE(reader.error());
  EXPECT_FALSE(reader.readLine(line)) << "the end of the file is seen again";
  return lines;
}

struct LinesCase {
  const char* name;
  QByteArray content;
  std::vector<QByteArray> lines;
};

TEST(LineReader, SplitsAtEveryKindOfLineEnd) {
  const QByteArray longLine(3 * kChunk + 17, 'x');
  const QByteArray toBoundary(kChunk - 1, 'y');  // its "\r" is the chunk's last byte
  const LinesCase cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"no line end at the end", "a\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\r", {"", "", ""}},
      {"LF then CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"BOM dropped",
       "\xEF\xBB\xBF"
       "a\nb",
       {"a", "b"}},
      {"BOM alone", "\xEF\xBB\xBF", {}},
      {"BOM only at the start",
       "a\n\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"line longer than a chunk", longLine + "\nend", {longLine, "end"}},
      {"CRLF across a chunk boundary", toBoundary + "\r\nnext\n", {toBoundary, "next"}},
      {"CR at a chunk boundary, then a line", toBoundary + "\rnext", {toBoundary, "next"}},
      {"CR ends the file at a chunk boundary", toBoundary + "\r", {toBoundary}},
  };
  for (const LinesCase& c : cases) EXPECT_EQ(readAllLines(c.content), c.lines) << c.name;
}

TEST(LineReader, CountsLines) {
  std::vector<qint64> numbers;
  readAllLines(
      "\xEF\xBB\xBF"
      "a\r\n\nb\rc",
      &numbers);
  EXPECT_EQ(numbers, (std::vector<qint64>{1, 2, 3, 4}));
}

TEST(LineReader, TextLinesReplaceInvalidBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("main.txt");
  testing_support::writeAll(path, "Цена\xFF\n");
  LineReader reader(path);
  ASSERT_TRUE(reader.open());
  QString line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, QStringLiteral("Цена\uFFFD"));
  EXPECT_FALSE(reader.readLine(line));
}

TEST(LineReader, MissingFileDoesNotOpen) {
  QTemporaryDir dir;
  LineReader reader(dir.filePath("absent.txt"));
  EXPECT_FALSE(reader.open());
  QByteArrayView line;
  EXPECT_FALSE(reader.readLine(line));
}

TEST(ContainsMarker, IgnoresAsciiCaseAndSurroundingText) {
  const struct {
    QByteArrayView line;
    bool found;
  } cases[] = {
      {"fund_lookup DATA", true},
      {"FUND_LOOKUP data", true},
      {"-- End Fund_Lookup Data here --", true},
      {"xx fund_lookup DATA", true},
      {"fund_lookup DAT", false},
      {"fund lookup DATA", false},
      {"fund\x7flookup DATA", false},  // equal to "_" under the coarse filter only
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(containsMarker(c.line, "fund_lookup DATA"), c.found) << c.line.toByteArray().data();
}

TEST(DataLine, SplitsAtDoubleSemicolons) {
  const struct {
    QByteArrayView line;
    int count;
    QByteArrayView fields[3];
  } cases[] = {
      {"1;; Name ;;Line;;more", 3, {"1", " Name ", "Line"}},
      {"1;;;;", 3, {"1", "", ""}},
      {"a;;;b;;c", 3, {"a", ";b", "c"}},
      {"a;;b", 2, {"a", "b", ""}},
      {"", 1, {"", "", ""}},
  };
  for (const auto& c : cases) {
    QByteArrayView fields[3];
    ASSERT_EQ(data_line::splitFields(c.line, fields), c.count) << c.line.toByteArray().data();
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(fields[i], c.fields[i]);
  }
}

TEST(DataLine, ConvertsNumbersAndDays) {
  using I = std::optional<std::int64_t>;
  const std::pair<QByteArrayView, I> integers[] = {
      {"007", 7},  {" 34 ", 34}, {"+5", 5},
      {"-3", -3},  {"3a", {}},   {"", {}},
      {"1.0", {}}, {"+-5", {}},  {"99999999999999999999", {}},
  };
  for (const auto& [text, value] : integers)
    EXPECT_EQ(data_line::toInt64(text), value) << text.toByteArray().data();

  using D = std::optional<double>;
  const std::pair<QByteArrayView, D> prices[] = {
      {"12.5", 12.5}, {"12,5", 12.5}, {" 1e3 ", 1000.0}, {"-0.25", -0.25}, {"+2", 2.0},
      {"0", 0.0},     {"abc", {}},    {"inf", {}},       {"nan", {}},      {"1.2.3", {}},
      {"0x10", {}},   {"", {}},       {"1e999", {}},
  };
  for (const auto& [text, value] : prices)
    EXPECT_EQ(data_line::toPrice(text), value) << text.toByteArray().data();

  const std::pair<QByteArrayView, QDate> days[] = {
      {"2024-02-29", QDate(2024, 2, 29)},
      {" 2024-06-10 ", QDate(2024, 6, 10)},
      {"2023-02-29", QDate()},
      {"2024-02-30", QDate()},
      {"2024-6-1", QDate()},
      {"2024-06-10x", QDate()},
      {"2024/06/10", QDate()},
      {"", QDate()},
  };
  for (const auto& [text, day] : days)
    EXPECT_EQ(data_line::toDay(text), day) << text.toByteArray().data();
}

}  // namespace

// Skipping to a marker across whole chunks finds the same line, with the same number, as reading
// line by line and testing each; the lines after it read the same too.
TEST(LineReader, SkipsToAMarkerAsLineByLineReadingWould) {
  const QByteArray eols[] = {"\n", "\r\n", "\r"};
  const QByteArray markers[] = {"Table rating OK", "END share_price DATA", "absent marker"};
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    // Some 2.5 MB of lines of every length and line end, markers in any case here and there,
    // one line longer than a chunk, and a line end split across a chunk boundary now and then.
    QByteArray content = (round % 3 == 0) ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    while (content.size() < 5 * kChunk / 2) {
      const int kind = rng() % 100;
      QByteArray line;
      if (kind < 3) {
        QByteArray m = markers[rng() % 2];
        for (char& c : m) {
          if (rng() % 2) c = QChar::fromLatin1(c).toLower().toLatin1();
        }
        line = "-- " + m + " --";
      } else if (kind == 3 && round % 4 == 1) {
        line = QByteArray(kChunk + 1000, 'x');
      } else {
        line = QByteArray(rng() % 200, 'a' + rng() % 26);
      }
      content += line + eols[rng() % 3];
    }
    if (round % 2) content.chop(1);  // sometimes no line end at the very end
    QTemporaryDir dir;
    const QString path = dir.filePath("main.txt");
    testing_support::writeAll(path, content);

    for (const QByteArray& marker : markers) {
      SCOPED_TRACE(marker.toStdString() + " round " + std::to_string(round));
      LineReader slow(path), fast(path);
      ASSERT_TRUE(slow.open() && fast.open());
      // Several markers in turn, as the modules' searches go.
      for (int hop = 0; hop < 4; ++hop) {
        QByteArrayView a, b;
        bool slowFound = false;
        while (slow.readLine(a))
          if (containsMarker(a, marker)) {
            slowFound = true;
            break;
          }
        const bool fastFound = fast.readLineContaining(marker, b);
        ASSERT_EQ(fastFound, slowFound);
        ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
        if (!slowFound) break;
        ASSERT_EQ(b.toByteArray(), a.toByteArray());
        for (int k = 0; k < 3; ++k) {
          const bool more = slow.readLine(a);
          ASSERT_EQ(fast.readLine(b), more);
          if (more) {
            ASSERT_EQ(b.toByteArray(), a.toByteArray());
          }
        }
      }
    }
  }
}

TEST(FindMarker, FindsTheFirstPlaceInAnyCase) {
  const struct {
    QByteArray text, marker;
    qsizetype at;
  } cases[] = {
      {"xx end FUND_lookup data", "END fund_lookup DATA", 3},
      {"fund_lookup DAT", "fund_lookup DATA", -1},
      {"aaaaab", "AB", 4},
      {"ab", "ab", 0},
      {"", "a", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(findMarker(c.text, c.marker), c.at) << c.text.toStdString();
}
