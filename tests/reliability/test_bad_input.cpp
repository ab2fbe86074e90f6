// Whatever the load file and the main file inside it hold, a load either finishes with exactly the
// data of a clean load or stops with a clear message, keeping whole modules only and no plaintext.
#include "reliability/reliability_fixture.h"

#include <QRandomGenerator>

#include <cctype>
#include <functional>

namespace reliability {
namespace {

using import_test::dump;

// Title of the box that a load which never starts a run shows as its only message.
const QString kWrongInput = specified::kWrongInputTitle;

// Adds to the load fixture a reference database, taken from a clean load of the usual sections.
class BadInput : public LoadFixture {
 protected:
  // The database after a clean load of the usual sections.
  QStringList cleanDump() {
    // Loads the usual sections once, dumps every table and then empties the database again, so the
    // test that asks starts from a fresh database with the dump to compare against.
    makeLoadFile(mainText(sections()));
    EXPECT_EQ(runLoad(), Outcome::Finished);
    QStringList out;
    {
      SQLite::Database db = open();
      out = dump(db);
    }  // closed before the database goes: Windows removes no file that is open
    resetDatabase();
    return out;
  }
};

// Each case writes its own load file, is typed with its own password and code, and runs on a fresh
// database; every outcome must still pass expectSound.
TEST_F(BadInput, LoadFiles) {
  const QString cyrCode = QStringLiteral("ЖК12ЯЮ");
  const QString cyrPassword = QStringLiteral("Пароль-Ёжик");
  const QByteArray plain = mainText(sections());
  struct Case {
    const char* name;
    std::function<void()> make;  // writes the load file
    QString password, code;      // as typed
    Outcome outcome;
    QString boxTitle;  // of the only box, for loads that never start a run
  } cases[] = {
      {"truncated in the SQL blocks",
       [&] {
         makeLoadFile(plain);
         QFile f(loadFile);
         // Cuts the enciphered file to six tenths of the plaintext's length: the run starts, then
         // fails before the last module.
         ASSERT_TRUE(f.resize(plain.size() * 6 / 10));
       },
       kPassword,
       kCode,
       Outcome::Killed,
       {}},
      {"truncated in the header",
       [&] {
         makeLoadFile(plain);
         QFile f(loadFile);
         // Nine bytes cannot carry the header, so no run begins.
         ASSERT_TRUE(f.resize(9));
       },
       kPassword, kCode, Outcome::NoRun, kWrongInput},
      {"random bytes",
       [&] {
         QByteArray noise(8192, '\0');
         // A fixed seed gives the same noise on every run.
         QRandomGenerator rng(7);
         for (char& c : noise) c = static_cast<char>(rng.bounded(256));
         testing_support::writeAll(loadFile, noise);
       },
       kPassword, kCode, Outcome::NoRun, kWrongInput},
      {"zero bytes", [&] { testing_support::writeAll(loadFile, {}); }, kPassword, kCode,
       Outcome::NoRun, kWrongInput},
      {"wrong access code", [&] { makeLoadFile(plain); }, kPassword, "AB12CE", Outcome::NoRun,
       kWrongInput},
      {"Cyrillic access code",
       [&] { makeLoadFile(mainText(sections(), header(cyrCode)), cyrCode); },
       kPassword,
       cyrCode,
       Outcome::Finished,
       {}},
      // The key is made of the code's bytes, so another letter case is another key.
      {"Cyrillic access code in other case",
       [&] { makeLoadFile(mainText(sections(), header(cyrCode)), cyrCode); }, kPassword,
       cyrCode.toLower(), Outcome::NoRun, kWrongInput},
      {"Cyrillic password in other case",
       [&] { makeLoadFile(mainText(sections(), header(kCode, cyrPassword))); },
       QStringLiteral("  пАРОЛЬ-ёЖИК "),
       kCode,
       Outcome::Finished,
       {}},
      {"wrong Cyrillic password",
       [&] { makeLoadFile(mainText(sections(), header(kCode, cyrPassword))); },
       QStringLiteral("Пароль-Ежик"), kCode, Outcome::NoRun, kWrongInput},
  };
  // Each case resets the database before its load file is made, so no case sees another's rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetDatabase();
    c.make();
    const Outcome outcome = runLoad(c.password, c.code);
    EXPECT_EQ(outcome, c.outcome);
    const int stored = expectSound();
    switch (c.outcome) {
      case Outcome::Finished:
        EXPECT_EQ(stored, kCount);
        // A finished load removes the load file it read.
        EXPECT_FALSE(QFileInfo::exists(loadFile));
        break;
      case Outcome::Killed:
        EXPECT_LT(stored, kCount);
        expectToldFailure();
        break;
      case Outcome::NoRun:
        EXPECT_EQ(stored, 0);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(c.boxTitle + specified::kEol));
        // A load refused before any run never makes DwnTemp.
        EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
        break;
    }
  }
}

TEST_F(BadInput, SameLoadTwiceAddsNoFundOrPriceTwice) {
  for (int i = 0; i < 2; ++i) {
    makeLoadFile(mainText(sections()));  // the second time a fresh file: the first is removed
    ASSERT_EQ(runLoad(), Outcome::Finished);
  }
  SQLite::Database db = open();
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM fund_look_up").getInt(), 1);
  // The prices counted by moduleRows are the two loaded ones. Equal counts from the start day on
  // mean the old 9.0 price of 2024-06-12 was deleted, and that no price was stored twice.
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM share_price WHERE date >= '2024-06-10'").getInt(),
            moduleRows()[1]);
  // Gives 1 only when no date and fund number pair repeats in share_price.
  EXPECT_EQ(db.execAndGet("SELECT count(DISTINCT date || fund_number) = count(*) FROM share_price")
                .getInt(),
            1);
}

// Differences in the file's form that must not change what reaches the database.
TEST_F(BadInput, MainFileFormsLoadTheSameData) {
  const QStringList clean = cleanDump();
  ASSERT_FALSE(clean.isEmpty());
  // Builds the main file from the sections at the given indexes, in that order.
  const auto withOrder = [](std::vector<int> order) {
    const auto all = sections();
    std::vector<Section> out;
    for (int i : order) out.push_back(all[i]);
    return mainText(out);
  };
  // Toggles the letter case of every second character of each marker, letters only. For example,
  // 'T' (0x54) becomes 't' (0x74). The cast keeps isalpha off negative values.
  const auto oddCase = [] {
    auto all = sections();
    for (Section& s : all) {
      for (QByteArray* m : {&s.begin, &s.end})
        for (qsizetype i = 0; i < m->size(); i += 2)
          if (std::isalpha(static_cast<unsigned char>((*m)[i]))) (*m)[i] ^= 0x20;
    }
    return mainText(all);
  };
  // Puts bytes that are not UTF-8 into the header line, marker lines, a comment and lines of their
  // own. Data rows are left as they are.
  QByteArray invalid = mainText(sections());
  invalid.replace("header ", "\xff\xfe header ");
  invalid.replace("fund_lookup DATA\n", "fund_lookup DATA \xc3\x28\n");
  invalid.replace("-- not run\n", "-- \xe2\x82 bad\n");
  invalid.replace("Table rating OK\n", "\x80\xbf\n\xf8\x88\x80\x80\x80\nTable rating OK\n");
  QByteArray crlf = mainText(sections());
  crlf.replace("\n", "\r\n");
  QByteArray cr = mainText(sections());
  cr.replace("\n", "\r");
  QByteArray blank = mainText(sections());
  // Puts empty lines, one of them a lone CR, before every line that begins with "Table".
  blank.replace("\nTable", "\n\n\r\n\nTable");
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"CRLF", crlf},
      {"CR only", cr},
      {"byte-order mark", "\xEF\xBB\xBF" + mainText(sections())},
      {"invalid UTF-8 outside the data", invalid},
      {"empty lines between sections and in SQL", blank},
      {"sections in another order", withOrder({12, 11, 10, 3, 4, 9, 8, 7, 1, 6, 5, 2, 0})},
      {"markers in odd letter case", oddCase()},
  };
  // Every form must finish with all modules and leave exactly the clean dump.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetDatabase();
    makeLoadFile(c.text);
    EXPECT_EQ(runLoad(), Outcome::Finished) << controller->state().error_proc().toStdString();
    EXPECT_EQ(expectSound(), kCount);
    SQLite::Database db = open();
    EXPECT_EQ(dump(db), clean);
  }
}

TEST_F(BadInput, MissingSectionOrEndMarkerStopsAtThatModule) {
  struct Case {
    int removed;   // section index
    bool endOnly;  // only its end-marker line
    int failing;   // index of the module that fails
    QString message;
  };
  std::vector<Case> cases;
  const auto all = sections();
  // First, one case per section with the whole section taken out; the failing module is the one
  // removed.
  for (int i = 0; i < kCount; ++i) {
    // Without the tree view's begin marker, the career block that it closes never ends.
    const int failing = i == 4 ? 3 : i;
    const QString text =
        i == 4 ? specified::sectionUnfinished(kSectionNames[3], QString::fromLatin1(all[4].begin))
               : specified::sectionMissing(kSectionNames[i], QString::fromLatin1(all[i].begin));
    cases.push_back({i, false, failing, text});
  }
  // The failure text for a line with too few fields in a section.
  const auto tooFew = [&](int section, int line) {
    return specified::lineFault(kSectionNames[section], line, specified::kTooFewFields);
  };
  // Without their end the data sections run into the next section's begin line.
  cases.push_back({0, true, 0, tooFew(0, 6)});
  cases.push_back({1, true, 1, tooFew(1, 10)});
  // Without their end, these sections fail as unfinished and name their own end marker.
  for (int i : {2, 4, 12})
    cases.push_back(
        {i, true, i,
         specified::sectionUnfinished(kSectionNames[i], QString::fromLatin1(all[i].end))});

  // The main file is rebuilt from a fresh list on each case, with the section or its end line
  // dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "section " << c.removed << (c.endOnly ? " end" : ""));
    auto list = sections();
    if (c.endOnly)
      list[c.removed].end.clear();
    else
      list.erase(list.begin() + c.removed);
    resetDatabase();
    makeLoadFile(mainText(list));
    EXPECT_EQ(runLoad(), Outcome::Killed);
    EXPECT_EQ(expectSound(), c.failing);
    expectToldFailure();
    EXPECT_EQ(controller->state().error_proc(), c.message);
  }
}

// Replaces one data section's body with a faulty one; that module must keep nothing and the
// modules before it must stay whole.
TEST_F(BadInput, BadDataLinesKeepNothingOfTheirModule) {
  const auto at = [&](int section, int line, const QString& why) {
    return specified::lineFault(kSectionNames[section], line, why);
  };
  const QString& tooFew = specified::kTooFewFields;
  const QString& notInt = specified::kFundNotInteger;
  const QString& badDay = specified::kBadDay;
  const struct {
    int section;
    QByteArray body;
    QString message;
  } cases[] = {
      {0, "34;;Fund\n", at(0, 5, tooFew)},
      {0, "34;;Fund;;Line\n3x4;;Other;;Line\n", at(0, 6, notInt)},
      {0, "34;;Fund;;Line\n\n", at(0, 6, tooFew)},
      {1, "2024-06-10;;1.5;;34\n2024-02-30;;1.6;;34\n", at(1, 9, badDay)},
      {1, "2024-06-10;;1.5;;34\n2024-06-11;;1,6x;;34\n", at(1, 9, specified::kPriceNotNumber)},
      {1, "2024-06-10;;1.5;;3four\n", at(1, 8, notInt)},
      {1, "2024-06-10;;1.5\n", at(1, 8, tooFew)},
      {1, "2024-06-10;;1.5;;34\n\n", at(1, 9, tooFew)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    auto list = sections();
    list[c.section].body = c.body;
    resetDatabase();
    makeLoadFile(mainText(list));
    EXPECT_EQ(runLoad(), Outcome::Killed);
    EXPECT_EQ(expectSound(), c.section);
    expectToldFailure();
    EXPECT_EQ(controller->state().error_proc(), c.message);
    // The price deletion from the start day on went back with the rest of its module.
    SQLite::Database db = open();
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM share_price WHERE share_price = 9").getInt(), 1);
  }
}

// A data or SQL line is taken as UTF-8 text: one that is not fails its module, which keeps nothing,
// however the bytes go wrong and wherever they fall, a chunk edge of the reader included.
TEST_F(BadInput, TextNotInUtf8KeepsNothingOfItsModule) {
  constexpr qsizetype kChunk = 1 << 20;  // the line reader's
  // The failure text for a line that is not UTF-8.
  const auto at = [&](int section, int line) {
    return specified::lineFault(kSectionNames[section], line, specified::kNotUtf8);
  };
  // A body for section `s`: `lead`, then a comment line whose bytes `cut` end exactly at the
  // reader's chunk edge and go on with `rest`, then `tail`.
  const auto acrossChunkEdge = [](int s, const QByteArray& lead, const QByteArray& cut,
                                  const QByteArray& rest, const QByteArray& tail) {
    // Keeps sections up to s, with s's body ending just after "-- " and no end line. mainText then
    // gives the byte count up to the comment's text. The x padding makes the last byte of `cut`
    // the last byte of the first chunk. The padding must not be negative, so that prefix has to be
    // shorter than a chunk.
    auto list = sections();
    list.resize(s + 1);
    list[s].body = lead + "-- ";
    list[s].end.clear();
    const qsizetype pad = kChunk - mainText(list).size() - cut.size();
    return lead + "-- " + QByteArray(pad, 'x') + cut + rest + "\n" + tail;
  };
  const struct {
    const char* name;
    int section;
    QByteArray body;
    int line;  // 0: the load finishes
  } cases[] = {
      {"lone continuation byte", 0, "34;;Fund \x80;;Line\n", 5},
      {"overlong form", 1, "2024-06-10;;1.5;;34\n2024-06-11;;1.6;;34;;\xC0\xAF\n", 9},
      {"surrogate", 2, "-- not run\nINSERT INTO notes VALUES ('\xED\xA0\x80');\n", 13},
      {"truncated at the end of the line", 4, "-- not run\nSELECT 1;\n-- \xE2\x82\n", 23},
      {"above U+10FFFF", 12, "-- not run\nINSERT INTO notes VALUES ('\xF4\x90\x80\x80');\n", 62},
      {"truncated at the chunk edge", 6, acrossChunkEdge(6, "-- not run\n", "\xF0\x9F\x98", "", ""),
       32},
      {"four bytes across the chunk edge", 6,
       acrossChunkEdge(6, "-- not run\nINSERT INTO notes VALUES (7);\n", "\xF0\x9F", "\x98\x80",
                       "INSERT INTO notes VALUES (7);\n"),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = sections();
    list[c.section].body = c.body;
    resetDatabase();
    makeLoadFile(mainText(list));
    const Outcome outcome = runLoad();
    // A valid four-byte character split across the chunk edge must be joined again, and that load
    // finishes whole.
    if (c.line == 0) {
      EXPECT_EQ(outcome, Outcome::Finished) << controller->state().error_proc().toStdString();
      EXPECT_EQ(expectSound(), kCount);
      continue;
    }
    EXPECT_EQ(outcome, Outcome::Killed);
    EXPECT_EQ(expectSound(), c.section);
    expectToldFailure();
    EXPECT_EQ(controller->state().error_proc(), at(c.section, c.line));
  }
}

// Quotes, Cyrillic and four-byte characters must reach fund_look_up byte for byte. The line field
// keeps its spaces, and a fourth field is not stored in either column.
TEST_F(BadInput, FundTextsAreStoredExactly) {
  auto list = sections();
  list[0].body =
      "34;;Fund \"Alpha\" 'B' «Вега»;;Line \"1\"\n"
      "35;;Four bytes: \xF0\x9F\x98\x80 \xF0\x9D\x94\xB8;; spaced ;;extra\n";
  makeLoadFile(mainText(list));
  ASSERT_EQ(runLoad(), Outcome::Finished);
  SQLite::Database db = open();
  SQLite::Statement q(db, "SELECT fund_name, line FROM fund_look_up ORDER BY fund_number");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "Fund \"Alpha\" 'B' «Вега»");
  EXPECT_EQ(q.getColumn(1).getString(), "Line \"1\"");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "Four bytes: \xF0\x9F\x98\x80 \xF0\x9D\x94\xB8");
  EXPECT_EQ(q.getColumn(1).getString(), " spaced ");
}

TEST_F(BadInput, SqlBlockFailuresRollTheBlockBack) {
  const QString prefix = specified::errorPrefix(6);
  const QString refused = prefix + QStringLiteral("not authorized (23).");
  const QString noSavepoint = prefix + QStringLiteral("no such savepoint: s (1).");
  const std::string other = tmp.filePath("other.sqlite").toStdString();
  const struct {
    std::string middle;  // put between the block's two inserts
    QString message;     // empty: the block is stored and the load finishes
  } cases[] = {
      {"INSER INTO notes VALUES (7);", prefix + "near \"INSER\": syntax error (1)."},
      {"BEGIN;", refused},
      {"BEGIN IMMEDIATE;", refused},
      {"COMMIT;", refused},
      {"END TRANSACTION;", refused},
      {"ROLLBACK;", refused},
      {"RELEASE s;", noSavepoint},
      {"ROLLBACK TO s;", noSavepoint},
      {"PRAGMA journal_mode = OFF;", refused},
      {"PRAGMA writable_schema = ON;", refused},
      {"ATTACH '" + other + "' AS o;", refused},
      {"SAVEPOINT s; INSERT INTO big VALUES (1); ROLLBACK TO s; RELEASE s;", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.middle);
    auto list = sections();
    list[6].body = "-- not run\nINSERT INTO notes VALUES (7);\n" +
                   QByteArray::fromStdString(c.middle) + "\nINSERT INTO notes VALUES (7);\n";
    resetDatabase();
    makeLoadFile(mainText(list));
    if (c.message.isEmpty()) {
      EXPECT_EQ(runLoad(), Outcome::Finished) << controller->state().error_proc().toStdString();
      EXPECT_EQ(expectSound(), kCount);
      // The row written inside the savepoint went back with ROLLBACK TO, so big stays empty.
      EXPECT_EQ(open().execAndGet("SELECT count(*) FROM big").getInt(), 0);
      continue;
    }
    EXPECT_EQ(runLoad(), Outcome::Killed);
    // The six modules before the failing block stay stored; the block keeps none of its rows.
    EXPECT_EQ(expectSound(), 6);
    expectToldFailure();
    EXPECT_EQ(controller->state().error_proc(), c.message);
    // The refused ATTACH never made the other database file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(other)));
  }
}

// One line of 100 MB ahead of the sections: every module reads through it once.
TEST_F(BadInput, HundredMegabyteLine) {
  QByteArray text = header();
  // 100 << 20 is 104,857,600 bytes on a single line between the header and the first section.
  text += QByteArray(100 << 20, 'x');
  // An empty head, so the header is not written twice.
  text += "\n" + mainText(sections(), {});
  makeLoadFile(text);
  // Frees the 100 MB copy before the run.
  text = {};
  EXPECT_EQ(runLoad(), Outcome::Finished) << controller->state().error_proc().toStdString();
  EXPECT_EQ(expectSound(), kCount);
}

}  // namespace
}  // namespace reliability
