#include "import_fixture.h"

namespace import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const QString kSuccess = specified::success(1);
const QString kDeletePrefix = specified::errorPrefix(1);
const QString kInsertPrefix = specified::kPriceInsertPrefix;

// Start day Monday 2024-06-10, stored with and without a time. Fund 2 is not in the sections
// below.
constexpr const char* kOldPrices =
    "insert into share_price (date, share_price, fund_number) values ('2024-06-07 00:00:00', "
    "1.5, 1);"
    "insert into share_price (date, share_price, fund_number) values ('2024-06-10 00:00:00', "
    "1.6, 1);"
    "insert into share_price (date, share_price, fund_number) values ('2024-06-09', 2.5, 2);"
    "insert into share_price (date, share_price, fund_number) values ('2024-06-10', 2.55, 2);"
    "insert into share_price (date, share_price, fund_number) values ('2024-06-11 00:00:00', "
    "2.6, 2);";

class SharePrice : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    db->exec(kOldPrices);
  }
  Rows prices() {
    return rows(
        "select date, typeof(share_price), share_price, typeof(fund_number), fund_number "
        "from share_price order by rowid");
  }
};

TEST_F(SharePrice, ReplacesPricesFromTheStartDay) {
  writeMain(
      "header\n"
      "## Share_Price data ##\n"
      "2024-06-07;;1.75;;1\n"
      "2024-06-10;;1,25;;001\n"
      "2024-06-12;;3;;1;;extra\n"
      "-- END SHARE_PRICE DATA --\n"
      "2024-06-13;;9;;1\n");
  EXPECT_TRUE(run(&Importer::m_share_price));
  EXPECT_EQ(end, End::Finished);
  EXPECT_EQ(prices(), (Rows{
                          {"2024-06-07 00:00:00", "real", "1.5", "integer", "1"},
                          {"2024-06-09", "real", "2.5", "integer", "2"},
                          // Both forms of the start day are gone. Before the start day, and
                          // added although that day has a price.
                          {"2024-06-07 00:00:00", "real", "1.75", "integer", "1"},
                          {"2024-06-10 00:00:00", "real", "1.25", "integer", "1"},
                          {"2024-06-12 00:00:00", "real", "3.0", "integer", "1"},
                      }));
  EXPECT_EQ(state.cur_message(), kSuccess);
  EXPECT_EQ(state.bar_percent(), 16.666666666666668);
}

TEST_F(SharePrice, EmptySectionStillDeletesAndFills) {
  // Fund 34's search starts 2024-06-03; the newest day left is fund 2's 2024-06-09.
  db->exec(
      "insert into share_price (date, share_price, fund_number) values ('2024-06-04 00:00:00', "
      "7.0, 34);"
      "insert into share_price (date, share_price, fund_number) values ('2024-06-06 00:00:00', "
      "8.0, 34);");
  // "END share_price DATA" right after the begin line: nothing added, the rest as usual.
  writeMain("share_price DATA\nEND share_price DATA\n");
  EXPECT_TRUE(run(&Importer::m_share_price));
  EXPECT_EQ(prices(), (Rows{
                          {"2024-06-07 00:00:00", "real", "1.5", "integer", "1"},
                          {"2024-06-09", "real", "2.5", "integer", "2"},
                          {"2024-06-04 00:00:00", "real", "7.0", "integer", "34"},
                          {"2024-06-06 00:00:00", "real", "8.0", "integer", "34"},
                          {"2024-06-05", "real", "7.0", "integer", "34"},
                          {"2024-06-07", "real", "8.0", "integer", "34"},
                      }));
  EXPECT_EQ(state.cur_message(), kSuccess);
}

TEST_F(SharePrice, EndMarkerAsFirstMarkerLineChangesNothing) {
  db->exec(
      "insert into share_price (date, share_price, fund_number) values ('2024-06-04 00:00:00', "
      "7.0, 34);");
  writeMain("END share_price data\n2024-06-12;;3;;1\nEND share_price DATA\n");
  const QStringList before = dump(*db);
  EXPECT_TRUE(run(&Importer::m_share_price));
  EXPECT_EQ(dump(*db), before);
  EXPECT_EQ(state.cur_message(), kSuccess);
}

TEST_F(SharePrice, FailuresKeepNothingAndStopTheRun) {
  db->exec(
      "PRAGMA foreign_keys = ON;"
      "CREATE TRIGGER refuse BEFORE INSERT ON share_price WHEN new.fund_number = 666 "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;"
      "CREATE TRIGGER orphan AFTER INSERT ON share_price WHEN new.fund_number = 777 "
      "BEGIN INSERT INTO child (parent_id) VALUES (999); END;"
      // Rows of the gap filling carry the day alone.
      "CREATE TRIGGER no_fill BEFORE INSERT ON share_price WHEN new.fund_number = 35 "
      "AND length(new.date) = 10 BEGIN SELECT RAISE(ABORT, 'no filling'); END;");
  const QString section = specified::name(1);
  const auto lineFailure = [&](int line, const QString& why) {
    return specified::lineFault(section, line, why);
  };
  const QString& tooFew = specified::kTooFewFields;
  const QString& badDay = specified::kBadDay;
  const struct {
    QByteArray file;
    QString message;
    QDate start = QDate(2024, 6, 10);
  } cases[] = {
      {"header\n", specified::sectionMissing(section, "share_price DATA")},
      {"share_price DATA\n2024-06-12;;3;;1\n",
       specified::sectionUnfinished(section, "END share_price DATA")},
      {"h\nshare_price DATA\n2024-06-12;;3;;1\n2024-06-12;;3\nEND share_price DATA\n",
       lineFailure(4, tooFew)},
      {"share_price DATA\n\nEND share_price DATA\n", lineFailure(2, tooFew)},
      {"share_price DATA\n2024-02-30;;3;;1\nEND share_price DATA\n", lineFailure(2, badDay)},
      {"share_price DATA\n12.06.2024;;3;;1\nEND share_price DATA\n", lineFailure(2, badDay)},
      // Found by fuzzing: the gap filling would have filled every weekday up to that year.
      {"share_price DATA\n2024-06-12;;3;;1\n8096-06-10;;1.5;;34\nEND share_price DATA\n",
       lineFailure(3, specified::kFutureDay)},
      {"share_price DATA\n2024-06-12;;3a;;1\nEND share_price DATA\n",
       lineFailure(2, specified::kPriceNotNumber)},
      {"share_price DATA\n2024-06-12;;3;;x1\nEND share_price DATA\n",
       lineFailure(2, specified::kFundNotInteger)},
      {"share_price DATA\n2024-06-12;;3;;1\n2024-06-12;;3;;666\nEND share_price DATA\n",
       kInsertPrefix + "refused by trigger (19)."},
      {"share_price DATA\n2024-06-05;;3;;35\n2024-06-07;;3;;35\nEND share_price DATA\n",
       kInsertPrefix + "no filling (19)."},
      {"share_price DATA\n2024-06-12;;3;;777\nEND share_price DATA\n",
       kDeletePrefix + "FOREIGN KEY constraint failed (19)."},
      // Deleting from an empty day on would empty the table.
      {"share_price DATA\n2024-06-12;;3;;1\nEND share_price DATA\n",
       QStringLiteral("Не задана начальная дата загрузки цен."), QDate()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    state.start_date = c.start;
    writeMain(c.file);
    const QStringList before = dump(*db);
    expectFailure(run(&Importer::m_share_price), before, c.message);
  }
}

// The summary counts what the table gained and lost, whatever a trigger of the Marvolt
// application's own did with the rows: the share prices' counts never claim rows that are not
// there.
TEST_F(SharePrice, CountsAreWhatTheTableGained) {
  // Three rows from the start day go. Fund 34 is filled on 06-06, 06-07 and 06-11.
  writeMain(
      "share_price DATA\n"
      "2024-06-05;;4;;34\n"
      "2024-06-10;;1.25;;1\n"
      "2024-06-10;;5;;34\n"
      "2024-06-12;;3;;1\n"
      "END share_price DATA\n");
  const struct {
    const char* name;
    const char* constraint;  // after share_price's columns
    const char* trigger;     // on share_price, or what else the case needs
    std::int64_t removed, added, filled;
  } cases[] = {
      {"no trigger", "", "", 3, 4, 3},
      {"every price ignored", "",
       "CREATE TRIGGER t BEFORE INSERT ON share_price BEGIN SELECT RAISE(IGNORE); END;", 3, 0, 0},
      {"every price deleted again", "",
       "CREATE TRIGGER t AFTER INSERT ON share_price "
       "BEGIN DELETE FROM share_price WHERE id = new.id; END;",
       3, 0, 0},
      // The newest day is then fund 34's 06-10, which is not filled up to.
      {"fund 1 ignored", "",
       "CREATE TRIGGER t BEFORE INSERT ON share_price WHEN new.fund_number = 1 "
       "BEGIN SELECT RAISE(IGNORE); END;",
       3, 2, 2},
      {"the deletion ignored", "",
       "CREATE TRIGGER t BEFORE DELETE ON share_price BEGIN SELECT RAISE(IGNORE); END;", 0, 4, 3},
      // Filled rows carry the day alone.
      {"filled rows deleted again", "",
       "CREATE TRIGGER t AFTER INSERT ON share_price WHEN length(new.date) = 10 "
       "BEGIN DELETE FROM share_price WHERE id = new.id; END;",
       3, 4, 0},
      {"a copy of each price of fund 1", "",
       "CREATE TRIGGER t AFTER INSERT ON share_price WHEN new.fund_number = 1 BEGIN INSERT INTO "
       "share_price (date, share_price, fund_number) VALUES (new.date, new.share_price, 2); END;",
       3, 6, 3},
      {"rows written elsewhere", "",
       "CREATE TRIGGER t AFTER INSERT ON share_price "
       "BEGIN INSERT INTO adv (name) VALUES (new.fund_number); END;",
       3, 4, 3},
      // The second price of 2024-06-10 takes the first one's place.
      {"a conflict replaces a row", ", UNIQUE (date) ON CONFLICT REPLACE", "", 3, 3, 3},
      // Fund 1's price of 06-07 goes with that of 06-10.
      {"a key deletes a row with another",
       ", parent INTEGER REFERENCES share_price ON DELETE CASCADE",
       "UPDATE share_price SET parent = 2 WHERE id = 1; PRAGMA foreign_keys = ON;", 4, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db->exec(std::string("PRAGMA foreign_keys = OFF; DROP TABLE share_price;"
                         "CREATE TABLE share_price (id INTEGER PRIMARY KEY, date TEXT, "
                         "share_price REAL, fund_number INTEGER") +
             c.constraint +
             ");"
             "CREATE INDEX share_price_fund_date ON share_price (fund_number, date);"
             "CREATE INDEX share_price_date ON share_price (date);" +
             kOldPrices + c.trigger);
    const std::int64_t before = db->execAndGet("select count(*) from share_price").getInt64();
    ASSERT_TRUE(run(&Importer::m_share_price)) << state.error_proc().toStdString();
    const SectionRecord& done = lastRecord();
    EXPECT_EQ(done.outcome, SectionRecord::Outcome::Stored);
    EXPECT_EQ(done.removed, c.removed);
    EXPECT_EQ(done.added, c.added);
    EXPECT_EQ(done.filled, c.filled);
    EXPECT_EQ(done.changed, std::nullopt);
    // Together they are the table's change.
    EXPECT_EQ(db->execAndGet("select count(*) from share_price").getInt64() - before,
              done.added.value_or(0) + done.filled.value_or(0) - done.removed.value_or(0));
  }
}

// Support tells advisers to load a file again after a failure: a second load of the same file
// leaves the table exactly as the first did, also where an earlier gap filling added a row to a
// day that holds a zero price.
TEST_F(SharePrice, LoadingTheSameFileAgainChangesNothing) {
  // Fund 34 searches from 2024-06-03, fund 35 from 2024-05-27.
  db->exec(
      "insert into share_price (date, share_price, fund_number) values ('2024-06-03 00:00:00', "
      "4.0, 34);"
      "insert into share_price (date, share_price, fund_number) values ('2024-06-04 00:00:00', "
      "0.0, 34);"
      "insert into share_price (date, share_price, fund_number) values ('2024-06-04', 4.0, 34);"  // filled by an earlier load
      "insert into share_price (date, share_price, fund_number) values ('2024-05-28', 2.0, 35);"
      "insert into share_price (date, share_price, fund_number) values ('2024-05-29 00:00:00', "
      "0.0, 35);"
      "insert into share_price (date, share_price, fund_number) values ('2024-05-30', 0.0, 35);"
      "insert into share_price (date, share_price, fund_number) values ('2024-05-30 00:00:00', "
      "0.0, 35);");
  writeMain(
      "share_price DATA\n"
      "2024-06-10;;7;;34\n"
      "2024-06-12;;0;;34\n"
      "2024-06-13;;8;;35\n"
      "2024-06-14;;1;;1\n"
      "END share_price DATA\n");
  const std::string all =
      "select date, typeof(share_price), share_price, fund_number from share_price "
      "order by fund_number, date, share_price";
  const std::size_t stored = rows(all).size();
  ASSERT_TRUE(run(&Importer::m_share_price));
  const Rows once = rows(all);
  EXPECT_EQ(
      rows("select count(*) from share_price where fund_number = 34 and date like '2024-06-04%'"),
      (Rows{{"2"}}));
  // Three rows from the start day go, four come. Filled: fund 34 06-05 to 06-07 and 06-11 to
  // 06-13, fund 35 05-29 to 06-12 but for the weekends.
  EXPECT_EQ(once.size(), stored - 3 + 4 + 6 + 11);
  ASSERT_TRUE(run(&Importer::m_share_price));
  EXPECT_EQ(rows(all), once);
}

// A price may be dated up to tomorrow (a day's grace for time zones), never later.
TEST_F(SharePrice, DatesUpToTomorrowAreStored) {
  const auto file = [](const QDate& today, int days) {
    QByteArray text = "share_price DATA\n";
    for (int d = 0; d < days; ++d)
      text += today.addDays(d).toString(Qt::ISODate).toLatin1() + ";;" + QByteArray::number(d + 3) +
              ";;1\n";
    return text + "END share_price DATA\n";
  };
  // A test that runs across midnight tries again with the new day.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QDate today = QDate::currentDate();
    writeMain(file(today, 2));
    const bool stored = run(&Importer::m_share_price);
    const Rows added = rows("select date, share_price from share_price where date >= '" +
                            today.toString(Qt::ISODate).toStdString() + "' order by date");
    task.takePosted();
    writeMain(file(today, 3));
    const QStringList before = dump(*db);
    const bool refused = !run(&Importer::m_share_price);
    if (QDate::currentDate() != today && attempt == 0) continue;
    EXPECT_TRUE(stored);
    const std::string day = today.toString(Qt::ISODate).toStdString();
    const std::string next = today.addDays(1).toString(Qt::ISODate).toStdString();
    EXPECT_EQ(added, (Rows{{day + " 00:00:00", "3.0"}, {next + " 00:00:00", "4.0"}}));
    EXPECT_TRUE(refused);
    expectFailure(false, before,
                  specified::lineFault(specified::name(1), 4, specified::kFutureDay));
    break;
  }
}

TEST_F(SharePrice, FailingDeletionHasItsOwnMessage) {
  db->exec(
      "CREATE TRIGGER keep BEFORE DELETE ON share_price "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  writeMain("share_price DATA\n2024-06-12;;3;;1\nEND share_price DATA\n");
  const QStringList before = dump(*db);
  expectFailure(run(&Importer::m_share_price), before, kDeletePrefix + "kept (19).");
}

}  // namespace
}  // namespace import_test
