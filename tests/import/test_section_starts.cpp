#include "loadfile/line_reader.h"
#include "import/section_starts.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunk = 1 << 20;  // the reader's chunk size

const QByteArray kMarkers[] = {"fund_lookup DATA",    "share_price DATA", "Table adv_career DATA",
                               "Table treeview DATA", "Table rating OK",  "never written"};

// Some 2.5 MB of lines of every length and line end; the markers (in any letter case, with text
// around them, sometimes two on a line, most more than once) here and there.
QByteArray randomMainFile(std::mt19937& rng, int round) {
  const QByteArray eols[] = {"\n", "\r\n", "\r"};
  QByteArray content = (round % 3 == 0) ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  const auto marker = [&rng] {
    QByteArray m = kMarkers[rng() % (std::size(kMarkers) - 1)];
    for (char& c : m)
      if (rng() % 2) c = QChar::fromLatin1(c).toLower().toLatin1();
    return m;
  };
  // Once in a while a marker on the very first line.
  if (round % 4 == 2) content += marker() + eols[rng() % 3];
  while (content.size() < 5 * kChunk / 2) {
    const int kind = rng() % 1000;
    QByteArray line;
    if (kind < 4)
      line = "-- " + marker() + " --";
    else if (kind == 4)
      line = marker() + " and " + marker();
    else if (kind == 5 && round % 4 == 1)
      line = QByteArray(kChunk + 1000, 'x');
    else
      line = QByteArray(rng() % 200, 'a' + rng() % 26);
    content += line + eols[rng() % 3];
  }
  if (round % 2) content.chop(1);  // sometimes no line end at the very end
  return content;
}

// Every seek finds the line, with its number, that a search from the first line finds, whatever
// the order the markers are asked for in, and the lines after it read the same.
TEST(SectionStarts, FindsWhatASearchFromTheFirstLineFinds) {
  std::mt19937 rng(11);
  for (int round = 0; round < 8; ++round) {
    QTemporaryDir dir;
    const QString path = dir.filePath("main.txt");
    testing_support::writeAll(path, randomMainFile(rng, round));

    std::vector<QByteArrayView> known(std::begin(kMarkers), std::end(kMarkers));
    SectionStarts starts(known);
    // Every marker twice, in a shuffled order, and one that the index was not told of.
    std::vector<QByteArrayView> asked = known;
    asked.insert(asked.end(), known.begin(), known.end());
    std::shuffle(asked.begin(), asked.end(), rng);
    asked.insert(asked.begin() + 3, "Table adv_money DATA");
    for (const QByteArrayView marker : asked) {
      SCOPED_TRACE(marker.toByteArray().toStdString() + " round " + std::to_string(round));
      LineReader slow(path), fast(path);
      ASSERT_TRUE(slow.open() && fast.open());
      QByteArrayView a, b;
      const bool found = slow.readLineContaining(marker, a);
      ASSERT_EQ(starts.seek(fast, marker, b), found);
      EXPECT_FALSE(fast.error());
      if (!found) continue;
      ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
      ASSERT_EQ(b.toByteArray(), a.toByteArray());
      for (int k = 0; k < 3; ++k) {
        const bool more = slow.readLine(a);
        ASSERT_EQ(fast.readLine(b), more);
        if (!more) break;
        ASSERT_EQ(b.toByteArray(), a.toByteArray());
        ASSERT_EQ(fast.lineNumber(), slow.lineNumber());
      }
    }
  }
}

// A reader started at a line it reported reads on as the reader that reported it: the same lines
// with the same numbers, line ends split across chunks and a byte-order mark at the start included.
TEST(LineReader, StartsAgainAtALineItReported) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    QTemporaryDir dir;
    const QString path = dir.filePath("main.txt");
    testing_support::writeAll(path, randomMainFile(rng, round));
    LineReader whole(path);
    ASSERT_TRUE(whole.open());
    std::vector<LinePosition> starts;
    std::vector<QByteArray> lines;
    QByteArrayView line;
    while (whole.readLine(line)) {
      starts.push_back(whole.lineStart());
      EXPECT_EQ(whole.lineStart().number, whole.lineNumber());
      lines.push_back(line.toByteArray());
    }
    ASSERT_FALSE(lines.empty());
    LineReader again(path);
    ASSERT_TRUE(again.open());
    // The first line, the last, and lines at random, in no particular order.
    std::vector<std::size_t> picks = {0, lines.size() - 1};
    for (int k = 0; k < 40; ++k) picks.push_back(rng() % lines.size());
    for (const std::size_t i : picks) {
      SCOPED_TRACE("line " + std::to_string(i + 1) + " round " + std::to_string(round));
      ASSERT_TRUE(again.startAt(starts[i]));
      for (std::size_t j = i; j < std::min(i + 3, lines.size()); ++j) {
        ASSERT_TRUE(again.readLine(line));
        EXPECT_EQ(line.toByteArray(), lines[j]);
        EXPECT_EQ(again.lineNumber(), static_cast<std::int64_t>(j + 1));
      }
    }
    ASSERT_TRUE(again.startAt(starts.back()));
    ASSERT_TRUE(again.readLine(line));
    EXPECT_FALSE(again.readLine(line)) << "the end of the file after the last line";
  }
}

TEST(FindAnyMarker, FindsTheEarliestOfThem) {
  const std::vector<QByteArrayView> some = {"Table rating OK", "share_price DATA", "qz"};
  const std::vector<QByteArrayView> nested = {"share_price DATA", "END share_price DATA",
                                              "Table treeview DATA"};
  const struct {
    const std::vector<QByteArrayView>& markers;
    QByteArrayView text;
    qsizetype at;
  } cases[] = {
      {some, "xx SHARE_PRICE data, table rating ok", 3},
      {some, "table rating ok; share_price DATA", 0},
      {some, "share_price DAT + table rating o", -1},
      {some, "aQZ share_price DATA", 1},
      {some, "q", -1},
      {some, "", -1},
      {nested, "-- end SHARE_PRICE data", 3},
      {nested, "1;;2;;3\nx table treeview data", 10},
      {nested, "table treeview dat", -1},
      {nested, "shareprice DATA; share_price DATA", 17},
      {nested, "Table treeview DATAshare_price DATA", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findAnyMarker(c.text, c.markers), c.at) << c.text.toByteArray().toStdString();
}

}  // namespace
