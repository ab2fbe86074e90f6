#include "import/section_ranges.h"
#include "import/section_starts.h"
#include "loadfile/line_reader.h"
#include "task/task.h"

#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunk = 1 << 20;  // the reader's chunk size

// Begin markers of the two data sections, the career block and the tree view it runs into, and
// the last section.
const QByteArray kMarkers[] = {specified::kSections[0].begin,
                               specified::kSections[1].begin,
                               specified::kSections[3].begin,
                               specified::kSections[4].begin,
                               specified::kSections[specified::kCount - 1].begin,
                               "never written"};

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

// Where each section begins and ends as its module reads it, and which layouts put one section
// inside another.
TEST(SectionRanges, FindsASectionThatBeginsInsideAnother) {
  const QString personal = specified::name(2);
  const QString rating = specified::name(specified::kCount - 1);
  const QString funds = specified::name(0);
  const QString prices = specified::name(1);
  using specified::sectionInside;
  const QByteArray personalBlock = "Table adv_personal OK\n--\nselect 1;\nEND adv_personal DATA\n";
  const QByteArray ratingBlock = "Table rating OK\n--\nselect 2;\nEnd rating DATA\n";
  const struct {
    const char* name;
    QByteArray file;
    QString message;  // empty: no overlap
  } cases[] = {
      {"one after the other", personalBlock + ratingBlock, {}},
      {"in another order", "x\n" + ratingBlock + personalBlock, {}},
      {"a later section's begin marker in an SQL line",
       "Table adv_personal OK\n--\nselect 'table rating ok';\nEND adv_personal DATA\n" +
           ratingBlock,
       sectionInside(rating, 3, personal, 1, 4)},
      {"in the line after the begin line, which is never run",
       "Table adv_personal OK\n-- Table rating OK\nEND adv_personal DATA\n" + ratingBlock,
       sectionInside(rating, 2, personal, 1, 3)},
      {"in a fund's name",
       "fund_lookup DATA\n1;;share_price DATA;;L\nEND fund_lookup DATA\n"
       "share_price DATA\nEND share_price DATA\n",
       sectionInside(prices, 2, funds, 1, 3)},
      {"the first of two",
       "Table adv_personal OK\n--\n-- fund_lookup DATA\n-- Table rating OK\n"
       "END adv_personal DATA\n" +
           ratingBlock,
       sectionInside(funds, 3, personal, 1, 5)},
      // One line closes the career block and opens the tree view.
      {"the career block and the tree view",
       "Table adv_career DATA\n--\nselect 1;\nTable treeview DATA\n--\n"
       "End adv_career DATA and treeview\n",
       {}},
      {"a section begins on the line that ends another",
       "Table adv_money DATA\n--\nEnd adv_money DATA, Table prod_sell DATA\n--\nEnd prod_sell\n",
       {}},
      {"two sections begin on one line",
       "Table adv_money DATA, Table prod_sell DATA\n--\nEnd adv_money DATA\nEnd prod_sell\n",
       {}},
      {"the fund list's begin line holds its end marker",
       "END fund_lookup DATA\nshare_price DATA\nEND share_price DATA\n",
       {}},
      // Its module fails for the missing end; the file's layout is not to blame.
      {"a section never closed", "Table adv_personal OK\n--\n" + ratingBlock, {}},
      {"an earlier section's begin marker again later",
       ratingBlock + "Table adv_personal OK\n--\n-- Table rating OK\nEND adv_personal DATA\n",
       {}},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("main.txt");
  Task task;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::writeAll(path, c.file);
    SectionReader reader(PlaintextFile::openExisting(path), task, QStringLiteral("раздел"));
    const auto overlap = sections::firstOverlap(sections::findRanges(reader));
    EXPECT_EQ(overlap ? overlap->message : QString(), c.message);
  }

  testing_support::writeAll(path,
                            "h\nTable adv_career DATA\n--\nTable treeview DATA\n--\n"
                            "End adv_career DATA and treeview\nEND fund_lookup DATA\n");
  SectionReader reader(PlaintextFile::openExisting(path), task, QStringLiteral("раздел"));
  const sections::Ranges r = sections::findRanges(reader);
  EXPECT_EQ(r.begin[sections::kAdvCareer]->number, 2);
  EXPECT_EQ(r.end[sections::kAdvCareer], 4);
  EXPECT_EQ(r.begin[sections::kAdvTreeview]->number, 4);
  EXPECT_EQ(r.end[sections::kAdvTreeview], 6);
  EXPECT_EQ(r.begin[sections::kFundList]->number, 7);
  EXPECT_EQ(r.end[sections::kFundList], 7);
  EXPECT_FALSE(r.begin[sections::kRating]);
  EXPECT_EQ(r.end[sections::kRating], 0);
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
