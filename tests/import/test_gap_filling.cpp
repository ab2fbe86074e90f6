#include "import_fixture.h"

#include <QRandomGenerator>

namespace import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The gap filling as a plain day-by-day walk over the table, one select per day, with the search
// for a first price given up at the newest day. A day's price is its first row other than 0 in the
// order an index on (fund_number, date) gives: date text, then rowid.
void referenceFill(SQLite::Database& db, QDate start) {
  QDate backOff = start;
  for (const int fund : {34, 35, 36, 42, 43}) {
    const std::string n = std::to_string(fund);
    QDate newest;
    {
      SQLite::Statement q(db, "select max(date) from share_price");
      q.executeStep();
      if (!q.getColumn(0).isNull())
        newest = QDate::fromString(QString::fromStdString(q.getColumn(0).getString()).left(10),
                                   QStringLiteral("yyyy-MM-dd"));
    }
    backOff = backOff.addDays(-7);
    const auto dayPrice = [&](QDate day) {
      SQLite::Statement q(db, "select share_price from share_price where fund_number = " + n +
                                  " and date like '" + day.toString(Qt::ISODate).toStdString() +
                                  "%' order by date, rowid");
      while (q.executeStep())
        if (q.getColumn(0).getDouble() != 0) return q.getColumn(0).getDouble();
      return 0.0;
    };
    QDate walk = backOff;
    bool found = false;
    double carried = 0;
    while (newest.isValid() && walk < newest) {
      const double price = dayPrice(walk);
      walk = walk.addDays(1);
      if (price != 0) {
        carried = price;
        found = true;
        break;
      }
    }
    if (!found) continue;
    for (; walk < newest; walk = walk.addDays(1)) {
      const double price = dayPrice(walk);
      if (walk.dayOfWeek() >= Qt::Saturday) continue;
      if (price == 0)
        db.exec("insert into share_price (date, share_price, fund_number) values ('" +
                walk.toString(Qt::ISODate).toStdString() + "', " +
                QByteArray::number(carried, 'g', 17).toStdString() + ", " + n + ")");
      else
        carried = price;
    }
  }
}

class GapFilling : public ImportFixture {
 protected:
  void add(const char* date, double price, int fund) {
    SQLite::Statement q(
        *db, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");
    q.bind(1, date);
    q.bind(2, price);
    q.bind(3, fund);
    q.exec();
  }
  void fill() {
    Importer importer(state, *db, task);
    importer.m_ajust_share_prices();
  }
  Rows added(const QStringList& before) {
    Rows out;
    const QStringList after = dump(*db);
    SQLite::Statement q(*db,
                        "select date, share_price, fund_number from share_price "
                        "order by rowid limit -1 offset ?");
    q.bind(1, static_cast<int>(before.size()));
    while (q.executeStep())
      out.push_back(
          {q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
    return out;
  }
};

TEST_F(GapFilling, FillsTheMissingWeekdayWithThePreviousPrice) {
  // Start day Monday 2024-06-10: fund 34's search begins 2024-06-03.
  const char* days[] = {"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06", "2024-06-07",
                        "2024-06-10", "2024-06-11", "2024-06-13", "2024-06-14"};
  double price = 10;
  for (const char* day : days) add(day, price++, 34);
  const QStringList before = dump(*db);
  fill();
  EXPECT_EQ(added(before), (Rows{{"2024-06-12", "16.0", "34"}}));
}

TEST_F(GapFilling, EachFundSearchesAWeekFurtherBack) {
  // Search starts: 35 on 2024-05-27, 43 on 2024-05-06. A price before the start is not used; the
  // newest day is 2024-06-14.
  add("2024-05-24 00:00:00", 1.0, 35);
  add("2024-05-28 00:00:00", 2.0, 35);
  add("2024-05-03 00:00:00", 3.0, 43);
  add("2024-05-07 00:00:00", 4.0, 43);
  add("2024-05-09 00:00:00", 5.0, 43);
  add("2024-05-13 00:00:00", 6.0, 43);
  add("2024-06-14 00:00:00", 1.0, 1);
  const QStringList before = dump(*db);
  fill();
  Rows expected;
  for (QDate day(2024, 5, 29); day < QDate(2024, 6, 14); day = day.addDays(1))
    if (day.dayOfWeek() < Qt::Saturday)
      expected.push_back({day.toString(Qt::ISODate).toStdString(), "2.0", "35"});
  expected.push_back({"2024-05-08", "4.0", "43"});
  expected.push_back({"2024-05-10", "5.0", "43"});
  for (QDate day(2024, 5, 14); day < QDate(2024, 6, 14); day = day.addDays(1))
    if (day.dayOfWeek() < Qt::Saturday)
      expected.push_back({day.toString(Qt::ISODate).toStdString(), "6.0", "43"});
  EXPECT_EQ(added(before), expected);
}

TEST_F(GapFilling, SaturdayStartsTheWalkZeroCountsAsMissing) {
  // Fund 36 searches from Monday 2024-05-20; its first price is on Saturday 2024-05-25. A Saturday
  // price met later is not carried. The newest day is 2024-06-05.
  add("2024-05-25", 5.0, 36);
  add("2024-05-28", 0.0, 36);
  add("2024-06-01", 9.0, 36);
  add("2024-06-05", 1.0, 1);
  const QStringList before = dump(*db);
  fill();
  EXPECT_EQ(added(before), (Rows{{"2024-05-27", "5.0", "36"},
                                 {"2024-05-28", "5.0", "36"},
                                 {"2024-05-29", "5.0", "36"},
                                 {"2024-05-30", "5.0", "36"},
                                 {"2024-05-31", "5.0", "36"},
                                 {"2024-06-03", "5.0", "36"},
                                 {"2024-06-04", "5.0", "36"}}));
  EXPECT_EQ(rows("select count(*) from share_price where date = '2024-05-28' and share_price = 0"),
            (Rows{{"1"}}));
}

TEST_F(GapFilling, NothingToFillEndsQuietly) {
  const struct {
    const char* name;
    std::vector<std::tuple<const char*, double, int>> rows;
  } cases[] = {
      {"empty table", {}},
      {"other funds only",
       {{"2024-06-03", 1.0, 7}, {"2024-06-07", 1.0, 7}, {"2024-06-14", 1.0, 8}}},
      {"only zero prices", {{"2024-06-03", 0.0, 42}, {"2024-06-14", 0.0, 42}}},
      {"only prices after the newest day's start", {{"2024-06-14", 2.0, 34}}},
      {"newest day before every search start", {{"2024-04-01", 2.0, 34}}},
  };
  for (const auto& c : cases) {
    db->exec("delete from share_price");
    for (const auto& [date, price, fund] : c.rows) add(date, price, fund);
    const QStringList before = dump(*db);
    fill();
    EXPECT_EQ(dump(*db), before) << c.name;
  }
}

// The in-memory walk against the day-by-day reference on many random tables: duplicate rows for a
// day, zero and missing prices, several date forms, rows in random order, other funds (a NULL and a
// text fund number among them), with both indexes, with the one on (fund_number, date) only (the
// newest date is then taken fund by fund) and with none.
TEST_F(GapFilling, MatchesTheDayByDayWalk) {
  QRandomGenerator random(20240610);
  std::size_t filled = 0;  // rows written by the walks, so that the comparison is not vacuous
  const char* const schemas[] = {"", "DROP INDEX share_price_date",
                                 "DROP INDEX share_price_fund_date"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    if (round % 100 == 0) db->exec(schemas[round / 100]);
    SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    reference.exec("CREATE TABLE share_price (date TEXT, share_price REAL, fund_number INTEGER)");
    db->exec("delete from share_price");
    const QDate start = QDate(2024, 6, 10).addDays(random.bounded(-10, 10));
    state.start_date = start;
    const int funds[] = {34, 35, 36, 42, 43, 7, 0, 0};  // the last two: NULL and "x7"
    const char* times[] = {"", " 00:00:00", " 12:30:00"};
    const int count = random.bounded(0, 80);
    for (int i = 0; i < count; ++i) {
      const QDate day = start.addDays(random.bounded(-45, 12));
      std::string date = day.toString(Qt::ISODate).toStdString() + times[random.bounded(3)];
      if (random.bounded(40) == 0) date = "1999-99-99 not a day";
      if (random.bounded(1000) == 0) date = "not a date";  // the newest "day" is then none
      const double price = random.bounded(4) == 0 ? 0.0 : random.bounded(1, 10000) / 100.0;
      const bool noPrice = random.bounded(30) == 0;  // a NULL price reads as 0
      const int fund = random.bounded(8);
      for (SQLite::Database* target : {db.get(), &reference}) {
        SQLite::Statement q(
            *target, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");
        q.bind(1, date);
        if (noPrice)
          q.bind(2);
        else
          q.bind(2, price);
        if (fund == 6)
          q.bind(3);
        else if (fund == 7)
          q.bind(3, "x7");
        else
          q.bind(3, funds[fund]);
        q.exec();
      }
    }
    fill();
    referenceFill(reference, start);
    const std::string sql =
        "select rowid, date, typeof(share_price), share_price, fund_number from share_price "
        "order by rowid";
    Rows expected;
    SQLite::Statement q(reference, sql);
    while (q.executeStep())
      expected.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                          q.getColumn(2).getString(),
                          QByteArray::number(q.getColumn(3).getDouble(), 'g', 17).toStdString(),
                          q.getColumn(4).getString()});
    Rows actual;
    SQLite::Statement a(*db, sql);
    while (a.executeStep())
      actual.push_back({a.getColumn(0).getString(), a.getColumn(1).getString(),
                        a.getColumn(2).getString(),
                        QByteArray::number(a.getColumn(3).getDouble(), 'g', 17).toStdString(),
                        a.getColumn(4).getString()});
    ASSERT_EQ(actual, expected);
    filled += actual.size() - static_cast<std::size_t>(count);
  }
  EXPECT_GT(filled, 1000u);
}

}  // namespace
}  // namespace import_test
