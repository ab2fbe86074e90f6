/*
 * Tests LineReader, which reads a file in chunks and hands out lines split at LF, CRLF or CR, and
 * the helpers used on those lines: validUtf8, containsMarker, findMarker and data_line's field
 * splitting and conversions. Most tests write content to a temporary file, open a reader on it and
 * compare the lines, line numbers and line start offsets it gives with expected ones. The marker
 * tests run two readers on one file: one reads line by line and tests each line with
 * containsMarker, the other skips with readLineContaining. Every found flag, line, number and
 * following line must agree between them. The contents are built so that line ends, markers and
 * the byte-order mark fall on or across chunk edges.
 */
#include "import/data_line.h"
#include "loadfile/line_reader.h"

#include "support/test_support.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes; the cases sized from it put chosen bytes exactly at a chunk's edge.
constexpr qsizetype kChunk = 1 << 20;  // the reader's chunk size

// Gives every line of `content` in order and, when `numbers` is given, the reader's line number
// after each one.
std::vector<QByteArray> readAllLines(const QByteArray& content,
                                     std::vector<qint64>* numbers = nullptr) {
  QTemporaryDir dir;
  const QString path = dir.filePath("main.txt");
  testing_support::writeAll(path, content);
  LineReader reader(path);
  EXPECT_TRUE(reader.open());
  std::vector<QByteArray> lines;
  QByteArrayView line;
  // Each line is copied before the next read, so the returned lines do not depend on the reader's
  // buffer.
  while (reader.readLine(line)) {
    lines.push_back(line.toByteArray());
    if (numbers) numbers->push_back(reader.lineNumber());
  }
  EXPECT_FALSE(reader.error());
  // After the last line, readLine must keep returning false rather than start again or yield an
  // empty line.
  EXPECT_FALSE(reader.readLine(line)) << "the end of the file is seen again";
  return lines;
}

struct LinesCase {
  const char* name;
  QByteArray content;
  std::vector<QByteArray> lines;
};

TEST(LineReader, SplitsAtEveryKindOfLineEnd) {
  // 3 * kChunk + 17 bytes spans four chunks, so one line must be joined across three edges.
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

TEST(ValidUtf8, RefusesEveryMalformedSequence) {
  const struct {
    const char* name;
    QByteArray bytes;
    bool valid;
  } cases[] = {
      {"ASCII", "abc", true},
      {"Cyrillic", "Цена", true},
      {"three bytes", "\xE2\x82\xAC", true},              // U+20AC
      {"four bytes", "\xF0\x9F\x98\x80", true},           // U+1F600
      {"the last code point", "\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"just below the surrogates", "\xED\x9F\xBF", true},
      {"just above the surrogates", "\xEE\x80\x80", true},
      {"a noncharacter is still a character", "\xEF\xBF\xBF", true},
      {"a byte-order mark inside", "\xEF\xBB\xBF", true},
      {"lone continuation byte", "\x80", false},
      {"continuation after a whole character", "\xD0\xA6\xBF", false},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong two bytes, C1", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"high surrogate", "\xED\xA0\x80", false},
      {"low surrogate", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead byte", "\xF5\x80\x80\x80", false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false},
      {"FF", "\xFF", false},
      {"truncated two bytes", "\xD0", false},
      {"truncated three bytes", "\xE2\x82", false},
      {"truncated four bytes", "\xF0\x9F\x98", false},
      {"a lead byte then ASCII", "\xE2\x82x", false},
      {"cp1251 text", "\xD6\xE5\xED\xE0", false},
  };
  // Placing the sequence after 0 to 17 bytes of "a" puts it at every offset within and past two
  // eight-byte words.
  for (const auto& c : cases) {
    // At every place in and around an eight-byte word of ASCII, and at the very end.
    for (int before = 0; before < 18; ++before) {
      // With nothing after it, a truncated sequence meets the end of the input; with digits after
      // it, it meets ASCII instead.
      for (const QByteArray& after : {QByteArray(), QByteArray("0123456789")}) {
        const QByteArray text = QByteArray(before, 'a') + c.bytes + after;
        EXPECT_EQ(validUtf8(text), c.valid) << c.name << " after " << before;
      }
    }
  }
  // Empty input holds no malformed sequence and counts as valid.
  EXPECT_TRUE(validUtf8(""));
}

// Well-formed exactly when Qt decodes the bytes without a replacement. A byte-order mark is a
// character like any other here: the reader drops it only at the very start of the file, never
// from a line.
TEST(ValidUtf8, AgreesWithQtOnRandomBytes) {
  // A fixed seed gives the same 20000 inputs on every run.
  std::mt19937 rng(3);
  // Bytes at the edges of UTF-8's ranges: ASCII limits, continuation bytes, overlong and surrogate
  // lead bytes, and the highest lead bytes allowed and refused.
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                       0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
  for (int round = 0; round < 20000; ++round) {
    QByteArray text;
    // Zero to eleven bytes, half drawn from the table and half from all 256 values.
    for (int n = rng() % 12; n > 0; --n)
      text += static_cast<char>(rng() % 2 ? interesting[rng() % std::size(interesting)]
                                          : static_cast<unsigned char>(rng()));
    // Every sixteenth input starts with a BOM, which validUtf8 must treat as an ordinary
    // character.
    if (round % 16 == 0) text.prepend("\xEF\xBB\xBF");
    // ConvertInitialBom keeps a leading BOM as a character, so re-encoding gives its bytes back.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decode(text);
    // Qt replaces each malformed sequence with U+FFFD, whose bytes differ from what they replace,
    // so a byte-exact round trip means well-formed input; a failing input is printed in hex.
    ASSERT_EQ(validUtf8(text), decoded.toUtf8() == text) << text.toHex().data();
  }
}

// A line of any length, read in pieces, is the line readLine gives, with the same numbers.
TEST(LineReader, ReadsALongLineInPieces) {
  // Five lines: "short", 3 * kChunk + 5 x's ended by a CR, kChunk - 7 y's ended by CRLF, an empty
  // line and "last" with no line end.
  const QByteArray content = "short\r\n" + QByteArray(3 * kChunk + 5, 'x') + "\r" +
                             QByteArray(kChunk - 7, 'y') + "\r\n\nlast";
  QTemporaryDir dir;
  const QString path = dir.filePath("main.txt");
  testing_support::writeAll(path, content);
  // Two independent readers on one file: `whole` gives the reference lines and `pieces` must match
  // each one.
  LineReader whole(path), pieces(path);
  ASSERT_TRUE(whole.open() && pieces.open());
  QByteArrayView line;
  while (whole.readLine(line)) {
    QByteArray joined;
    qsizetype largest = 0;
    // The pieces of one line, joined, must be that line, none longer than a chunk, with the same
    // line number and start offset.
    ASSERT_TRUE(pieces.readLineInPieces([&](QByteArrayView piece) {
      joined += piece;
      largest = std::max(largest, piece.size());
    }));
    EXPECT_EQ(joined, line.toByteArray());
    EXPECT_LE(largest, kChunk);
    EXPECT_EQ(pieces.lineNumber(), whole.lineNumber());
    EXPECT_EQ(pieces.lineStart().offset, whole.lineStart().offset);
  }
  EXPECT_EQ(whole.lineNumber(), 5);
  // After the last line there are no more pieces, and reaching the end is not an error.
  EXPECT_FALSE(pieces.readLineInPieces([](QByteArrayView) {}));
  EXPECT_FALSE(pieces.error());
}

TEST(LineReader, MissingFileDoesNotOpen) {
  QTemporaryDir dir;
  LineReader reader(dir.filePath("absent.txt"));
  EXPECT_FALSE(reader.open());
  QByteArrayView line;
  // A reader that failed to open gives no lines.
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
  // Surrounding spaces and a leading plus are accepted; anything else in the text refuses it, and
  // 20 nines overflow int64 and give no value.
  const std::pair<QByteArrayView, I> integers[] = {
      {"007", 7},  {" 34 ", 34}, {"+5", 5},
      {"-3", -3},  {"3a", {}},   {"", {}},
      {"1.0", {}}, {"+-5", {}},  {"99999999999999999999", {}},
  };
  for (const auto& [text, value] : integers)
    EXPECT_EQ(data_line::toInt64(text), value) << text.toByteArray().data();

  using D = std::optional<double>;
  // A comma is taken as the decimal point and an exponent is allowed; infinities, NaN, hex and
  // 1e999, out of double's range, give no value.
  const std::pair<QByteArrayView, D> prices[] = {
      {"12.5", 12.5}, {"12,5", 12.5}, {" 1e3 ", 1000.0}, {"-0.25", -0.25}, {"+2", 2.0},
      {"0", 0.0},     {"abc", {}},    {"inf", {}},       {"nan", {}},      {"1.2.3", {}},
      {"0x10", {}},   {"", {}},       {"1e999", {}},
  };
  for (const auto& [text, value] : prices)
    EXPECT_EQ(data_line::toPrice(text), value) << text.toByteArray().data();

  // Only yyyy-MM-dd with two-digit month and day, with surrounding spaces trimmed; 2023 is not a
  // leap year, so 2023-02-29 gives an invalid QDate.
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

// The search the skipping must match: line by line, each tested for the marker.
bool readLinesUpTo(LineReader& reader, QByteArrayView marker, QByteArrayView& line) {
  // On a match `line` holds the marker's line and the next readLine gives the line after it; with
  // no match the reader ends at the end of the file.
  while (reader.readLine(line))
    if (containsMarker(line, marker)) return true;
  return false;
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
    // Lines are added until the file reaches two and a half chunks, about 2.6 MB.
    while (content.size() < 5 * kChunk / 2) {
      const int kind = rng() % 100;
      QByteArray line;
      // About 3 in 100 lines carry a marker, always one of the first two, so "absent marker" is
      // never in the file and its search runs to the end.
      if (kind < 3) {
        QByteArray m = markers[rng() % 2];
        for (char& c : m) {
          if (rng() % 2) c = QChar::fromLatin1(c).toLower().toLatin1();
        }
        line = "-- " + m + " --";
      } else if (kind == 3 && round % 4 == 1) {
        // Only in rounds 1, 5 and 9, when kind is 3: a line of kChunk + 1000 bytes, longer than a
        // chunk.
        line = QByteArray(kChunk + 1000, 'x');
      } else {
        line = QByteArray(rng() % 200, 'a' + rng() % 26);
      }
      // An empty line ended by LF after a line ended by a lone CR merges with it into one CRLF;
      // both readers must read that alike.
      content += line + eols[rng() % 3];
    }
    // On odd rounds the last byte goes: a lone line end, or the LF of a CRLF, leaving a final CR.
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
        const bool slowFound = readLinesUpTo(slow, marker, a);
        const bool fastFound = fast.readLineContaining(marker, b);
        ASSERT_EQ(fastFound, slowFound);
        // Line numbers are compared even when nothing is found: both readers then stand at the end
        // with every line counted.
        ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
        if (!slowFound) break;
        ASSERT_EQ(b.toByteArray(), a.toByteArray());
        // The three lines after each find must read the same, so the skip must leave the reader
        // exactly after the marker's line.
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

// Around the reader's chunk edges, where a line end can be cut in two: the marker search gives the
// same lines, with the same numbers and starts, as reading line by line and testing each.
TEST(LineReader, SkipsToAMarkerAtTheChunkEdgeAsLineByLineReadingWould) {
  // begin is 18 bytes long; layouts measure their offsets from it.
  const QByteArray begin = "-- Table rating OK";
  const QByteArray end = "End rating DATA";
  // Lines of "a" that fill the file up to byte `at` with their line end ("\n" unless told).
  const auto upTo = [](qsizetype at, const QByteArray& eol = "\n") {
    return QByteArray(at - eol.size(), 'a') + eol;
  };
  const struct {
    const char* name;
    // upTo(kChunk - 7) + begin makes the marker's line run from kChunk - 7 to kChunk + 10, cut by
    // the edge. upTo(kChunk - begin.size() - 1) + begin puts the marker line's line end at kChunk
    // - 1, the edge's last byte.
    QByteArray content;
  } layouts[] = {
      {"empty line starting at the edge", upTo(kChunk) + "\n" + begin + "\nx\n" + end},
      {"empty CRLF line starting at the edge", upTo(kChunk) + "\r\n" + begin + "\n" + end},
      {"empty CR line starting at the edge", upTo(kChunk) + "\r" + begin + "\r" + end},
      {"CRLF split across the edge", upTo(kChunk + 1, "\r\n") + begin + "\r\n" + end + "\r\n"},
      {"CR only, the edge's last byte", upTo(kChunk, "\r") + begin + "\r" + end},
      {"CR only at the edge, then an empty line", upTo(kChunk, "\r") + "\r" + begin + "\n" + end},
      {"CRLF split across the edge, then an empty line",
       upTo(kChunk, "\r") + "\n\n" + begin + "\n" + end},
      {"the marker's line begins at the edge", upTo(kChunk) + begin + "\n\n" + end + "\n"},
      {"the marker cut by the edge", upTo(kChunk - 7) + begin + "\n" + end},
      {"the marker's line ends at the edge",
       upTo(kChunk - begin.size() - 1) + begin + "\r\n" + end},
      {"the marker line's CR at the edge, its LF after",
       upTo(kChunk - begin.size() - 1) + begin + "\r\n\r" + end + "\r"},
      {"both markers around the edge, CR only",
       upTo(kChunk - begin.size() - 1, "\r") + begin + "\r" + end + "\r"},
      {"an end marker right after a CR at the second edge",
       upTo(kChunk) + begin + "\n" + upTo(kChunk - begin.size() - 1, "\r") + end},
      {"an empty line at the second edge, no line end at the end",
       upTo(kChunk) + begin + "\n" + upTo(kChunk - begin.size() - 1) + "\n" + end},
  };
  // Each row is a sequence of searches; an "absent" search reaches the end, and the loop stops
  // there.
  const QByteArray searches[][3] = {
      {"Table rating OK", "End rating DATA", "absent"},
      {"End rating DATA", "absent", "absent"},
      {"absent", "absent", "absent"},
  };
  for (const auto& layout : layouts) {
    for (const bool bom : {false, true}) {
      QTemporaryDir dir;
      const QString path = dir.filePath("main.txt");
      testing_support::writeAll(path,
                                bom ? "\xEF\xBB\xBF" + layout.content.mid(3) : layout.content);
      for (const auto& markers : searches) {
        SCOPED_TRACE(std::string(layout.name) + (bom ? ", BOM, " : ", ") +
                     markers[0].toStdString());
        LineReader slow(path), fast(path);
        ASSERT_TRUE(slow.open() && fast.open());
        for (const QByteArray& marker : markers) {
          QByteArrayView a, b;
          const bool slowFound = readLinesUpTo(slow, marker, a);
          ASSERT_EQ(fast.readLineContaining(marker, b), slowFound);
          ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
          if (!slowFound) break;
          ASSERT_EQ(b.toByteArray(), a.toByteArray());
          // Start offsets must agree too, as they locate the marker's line in the file.
          ASSERT_EQ(fast.lineStart().offset, slow.lineStart().offset);
          // The line after it reads the same: a line end split by the edge is not read twice.
          const bool more = slow.readLine(a);
          ASSERT_EQ(fast.readLine(b), more);
          if (more) {
            ASSERT_EQ(b.toByteArray(), a.toByteArray());
            ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
          }
        }
      }
    }
  }
}

// Returns the first offset of the marker in any ASCII case, or -1. In "aaaaab" the partial matches
// at 0 to 3 fail before "ab" is found at 4.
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
