/*
 * Tests the importer's fund-lookup module against a throw-away database. Each test writes a main
 * file, runs Importer::m_fund_lookup on the task's worker through ImportFixture, and checks the
 * table, the load state's message and progress, and how the run ended. The success cases cover
 * inserting new funds, counting what was added and empty sections. The failure cases check that
 * any fault leaves the database dump unchanged, closes the transaction and ends the run Killed
 * with the expected message.
 */
#include "import_fixture.h"

#include "import/section_reader.h"

namespace import_test {
namespace {

// Texts for the section at index 0, taken from the specified texts so the tests compare exact
// wording.
const QString kSuccess = specified::success(0);
const QString kInsertPrefix = specified::errorPrefix(0);

using FundLookup = ImportFixture;

TEST_F(FundLookup, AddsNewFundsOnceAndLeavesKnownOnes) {
  db->exec(
      "insert into fund_look_up (fund_number, fund_name, line, p_schedule, company) "
      "values (5, 'Old', 'Old line', 'monthly', 'Dravik')");
  // The begin marker sits inside a longer line and both markers differ in letter case, so marker
  // matching is checked as case-insensitive and within a line.
  writeMain(
      "header\r\n"
      "-- FUND_LOOKUP data begins --\r\n"
      "007;; Fund Seven ;; Line A ;;ignored\r\n"
      "12;;Twelve;;L\r\n"
      "12;;Twelve again;;L2\r\n"
      "5;;New name;;New line\r\n"
      "+13;;Тринадцать;;Линия\r\n"
      "end Fund_Lookup Data\r\n"
      "99;;after the section;;x\r\n");
  EXPECT_TRUE(run(&Importer::m_fund_lookup));
  EXPECT_EQ(end, End::Finished);
  // The expected rows trace the parsing. "007" is stored as the integer 7, spaces around a name or
  // line are kept and a fourth field is ignored. The second line for 12 is dropped and the known
  // fund 5 keeps its old values. "+13" becomes 13, new funds get "yearly" and "N/A", and the row
  // after the end marker is never read.
  EXPECT_EQ(
      rows("select fund_number, fund_name, line, p_schedule, company from fund_look_up "
           "order by fund_number"),
      (std::vector<std::vector<std::string>>{{"5", "Old", "Old line", "monthly", "Dravik"},
                                             {"7", " Fund Seven ", " Line A ", "yearly", "N/A"},
                                             {"12", "Twelve", "L", "yearly", "N/A"},
                                             {"13", "Тринадцать", "Линия", "yearly", "N/A"}}));
  EXPECT_EQ(rows("select typeof(fund_number) from fund_look_up where fund_number = 7"),
            (std::vector<std::vector<std::string>>{{"integer"}}));
  EXPECT_EQ(state.cur_message(), kSuccess);
  EXPECT_EQ(state.bar_percent(), 8.333333333333334);
  EXPECT_TRUE(state.error_proc().isEmpty());
}

// The fund list's count is what the table gained, whatever a trigger of the Marvolt application's
// own did with the rows: it never claims funds that are not there.
TEST_F(FundLookup, AddedCountsWhatTheTableGained) {
  writeMain(
      "fund_lookup DATA\n1;;Known;;L\n2;;Two;;L\n3;;Three;;L\n4;;Four;;L\nEND fund_lookup DATA\n");
  const struct {
    const char* name;
    const char* trigger;  // on fund_look_up
    std::int64_t added;
  } cases[] = {
      {"no trigger", "", 3},
      {"every fund ignored",
       "CREATE TRIGGER t BEFORE INSERT ON fund_look_up BEGIN SELECT RAISE(IGNORE); END;", 0},
      {"every fund deleted again",
       "CREATE TRIGGER t AFTER INSERT ON fund_look_up "
       "BEGIN DELETE FROM fund_look_up WHERE id = new.id; END;",
       0},
      {"one fund ignored",
       "CREATE TRIGGER t BEFORE INSERT ON fund_look_up WHEN new.fund_name = 'Three' "
       "BEGIN SELECT RAISE(IGNORE); END;",
       2},
      {"a second row for each fund",
       "CREATE TRIGGER t AFTER INSERT ON fund_look_up WHEN new.fund_number < 100 BEGIN "
       "INSERT INTO fund_look_up (fund_number, fund_name) VALUES (new.fund_number + 100, 'x'); "
       "END;",
       6},
      {"rows written elsewhere",
       "CREATE TRIGGER t AFTER INSERT ON fund_look_up "
       "BEGIN INSERT INTO adv (name) VALUES (new.fund_name); END;",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the single known fund 1 with its own trigger, so funds 2 to 4 are the
    // new ones.
    db->exec(std::string("DROP TRIGGER IF EXISTS t; DELETE FROM fund_look_up;"
                         "INSERT INTO fund_look_up (fund_number, fund_name) VALUES (1, 'Known');") +
             c.trigger);
    const std::int64_t before = db->execAndGet("select count(*) from fund_look_up").getInt64();
    ASSERT_TRUE(run(&Importer::m_fund_lookup)) << state.error_proc().toStdString();
    const SectionRecord& done = lastRecord();
    EXPECT_EQ(done.outcome, SectionRecord::Outcome::Stored);
    EXPECT_EQ(done.added, c.added);
    EXPECT_EQ(done.removed, std::nullopt);
    // The recorded count must equal the table's real growth. For example, the doubling trigger
    // adds 2 to 4 plus 102 to 104, six rows, while rows a trigger writes to adv are not counted.
    EXPECT_EQ(db->execAndGet("select count(*) from fund_look_up").getInt64() - before,
              done.added.value_or(0));
  }
}

TEST_F(FundLookup, EmptySectionsSucceed) {
  const QByteArray files[] = {
      "fund_lookup DATA\nEND fund_lookup DATA\n1;;not data;;x\n",
      // The first line holding the begin marker also holds the end marker.
      "header\nEND FUND_LOOKUP DATA\n1;;not data;;x\nEND fund_lookup DATA\n",
  };
  // The line after the section would parse as a fund, so the table staying empty shows it is never
  // read.
  for (const QByteArray& file : files) {
    writeMain(file);
    EXPECT_TRUE(run(&Importer::m_fund_lookup)) << file.data();
    EXPECT_EQ(end, End::Finished);
    EXPECT_EQ(state.cur_message(), kSuccess);
    EXPECT_TRUE(rows("select * from fund_look_up").empty());
  }
}

TEST_F(FundLookup, FailuresKeepNothingAndStopTheRun) {
  // Two triggers turn chosen fund names into failures. 'boom' aborts its own insert, while
  // 'orphan' leaves a child row whose deferred foreign key fails only at commit. Fund 1 is
  // existing data that must survive every case.
  db->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON fund_look_up WHEN new.fund_name = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;"
      "PRAGMA foreign_keys = ON;"
      "CREATE TRIGGER orphan AFTER INSERT ON fund_look_up WHEN new.fund_name = 'orphan' "
      "BEGIN INSERT INTO child (parent_id) VALUES (999); END;"
      "insert into fund_look_up (fund_number, fund_name) values (1, 'kept');");
  const QString section = specified::name(0);
  using specified::kTooFewFields;
  using specified::lineFault;
  const struct {
    QByteArray file;
    QString message;
  } cases[] = {
      {"header\nno section here\n", specified::sectionMissing(section, "fund_lookup DATA")},
      {"fund_lookup DATA\n2;;a;;b\n",
       specified::sectionUnfinished(section, "END fund_lookup DATA")},
      {"h\nfund_lookup DATA\n2;;a;;b\n3;;only two\nEND fund_lookup DATA\n",
       lineFault(section, 4, kTooFewFields)},
      {"fund_lookup DATA\n2;;a;;b\n\nEND fund_lookup DATA\n", lineFault(section, 3, kTooFewFields)},
      {"fund_lookup DATA\n2;;a;;b\n3x;;c;;d\nEND fund_lookup DATA\n",
       lineFault(section, 3, specified::kFundNotInteger)},
      {"fund_lookup DATA\n2;;a;;b\n3;;boom;;d\nEND fund_lookup DATA\n",
       kInsertPrefix + "refused by trigger (19)."},
      // The deferred foreign key fails the commit itself.
      {"fund_lookup DATA\n2;;a;;b\n3;;orphan;;d\nEND fund_lookup DATA\n",
       kInsertPrefix + "FOREIGN KEY constraint failed (19)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    writeMain(c.file);
    const QStringList before = dump(*db);
    // The dump is taken just before each run, so whatever the failing module wrote must be rolled
    // back to exactly that.
    expectFailure(run(&Importer::m_fund_lookup), before, c.message);
  }
}

TEST_F(FundLookup, FailedCommitNeverShowsSuccess) {
  db->exec(
      "PRAGMA foreign_keys = ON;"
      "CREATE TRIGGER orphan AFTER INSERT ON fund_look_up "
      "BEGIN INSERT INTO child (parent_id) VALUES (999); END;");
  // Every insert fails at commit here, so the module must report failure without ever posting the
  // success text, which expectFailure checks across every posted update.
  writeMain("fund_lookup DATA\n2;;a;;b\nEND fund_lookup DATA\n");
  const QStringList before = dump(*db);
  expectFailure(run(&Importer::m_fund_lookup), before,
                kInsertPrefix + "FOREIGN KEY constraint failed (19).");
}

TEST_F(FundLookup, FailingExistenceCheckHasItsFixedMessage) {
  // A table without fund_number makes the check for existing funds fail, which must give its fixed
  // message rather than SQLite's text.
  db->exec("DROP TABLE fund_look_up; CREATE TABLE fund_look_up (fund_name TEXT);");
  writeMain("fund_lookup DATA\n2;;a;;b\nEND fund_lookup DATA\n");
  const QStringList before = dump(*db);
  expectFailure(run(&Importer::m_fund_lookup), before, specified::kFundCheckFailed);
}

TEST_F(FundLookup, UnreadableMainFileIsAFailure) {
  // A main file that does not exist fails to open, and the system's error text is put inside the
  // module's own sentence.
  state.f_main_file = dir.filePath("absent.txt");
  state.main_file = PlaintextFile::openExisting(state.f_main_file);
  const QStringList before = dump(*db);
  EXPECT_FALSE(run(&Importer::m_fund_lookup));
  EXPECT_EQ(end, End::Killed);
  // One full stop ends the sentence, though Windows ends its own text with one.
  EXPECT_EQ(state.error_proc(), QStringLiteral("Не удалось открыть файл данных загрузки: ") +
                                    testing_support::kNoSuchFileText + ".");
  EXPECT_EQ(state.cur_message(), state.error_proc());
  EXPECT_EQ(dump(*db), before);
}

// The system's text for a file error, put inside a sentence of ours that ends with a full stop.
TEST(FileErrorInSentence, LeavesTheFullStopToTheSentence) {
  const struct {
    const char* system;
    const char* inSentence;
  } cases[] = {
      {"File not found.", "File not found"},
      {"The process cannot access the file because it is being used by another process.\r\n",
       "The process cannot access the file because it is being used by another process"},
      {"No such file or directory", "No such file or directory"},
      {"Input/output error", "Input/output error"},
  };
  // A trailing full stop and line break are taken off the system text, and text without them is
  // kept as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    EXPECT_EQ(fileErrorInSentence(QString::fromUtf8(c.system)), QString::fromUtf8(c.inSentence));
  }
}

// The window closing during a run: the next line read ends the module without a message of its own
// and nothing of it is kept.
TEST_F(FundLookup, StopFromOutsideEndsTheModuleQuietly) {
  // ask_stop runs inside the trigger on the first inserted row, so the stop arrives in the middle
  // of the section, before the next line is read.
  addAskStop();
  db->exec(
      "CREATE TRIGGER stop AFTER INSERT ON fund_look_up WHEN new.fund_name = 'stop' "
      "BEGIN SELECT ask_stop(); END;");
  writeMain("fund_lookup DATA\n2;;stop;;b\n3;;c;;d\nEND fund_lookup DATA\n");
  // A message set before the run shows that the stopped module writes no message of its own.
  state.set_progress(0, QStringLiteral("before"));
  const QStringList before = dump(*db);
  EXPECT_FALSE(run(&Importer::m_fund_lookup));
  EXPECT_EQ(end, End::Killed);
  // Even the row inserted before the stop is rolled back.
  EXPECT_EQ(dump(*db), before);
  EXPECT_EQ(state.cur_message(), QStringLiteral("before"));
  EXPECT_TRUE(state.error_proc().isEmpty());
}

}  // namespace
}  // namespace import_test
