#include "import/data_line.h"
#include "import/importer.h"
#include "import/page_cache.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string dayText(const QDate& day) { return day.toString(Qt::ISODate).toStdString(); }

// The day a stored date text begins with; invalid when it does not begin with one.
QDate leadingDay(const SQLite::Column& column) {
  if (column.isNull() || column.getBytes() < 10) return {};
  return data_line::toDay(QByteArrayView(static_cast<const char*>(column.getText()), 10));
}

// Whether share_price has a whole (not partial) index whose first columns are `columns`.
bool hasIndexOn(SQLite::Database& db, const std::vector<std::string>& columns) {
  SQLite::Statement indexes(db,
                            "select name from pragma_index_list('share_price') where partial = 0");
  SQLite::Statement info(db, "select name from pragma_index_info(?) order by seqno");
  while (indexes.executeStep()) {
    info.bind(1, indexes.getColumn(0).getString());
    std::size_t i = 0;
    while (i < columns.size() && info.executeStep() &&
           QString::fromStdString(info.getColumn(0).getString())
                   .compare(QString::fromStdString(columns[i]), Qt::CaseInsensitive) == 0)
      ++i;
    info.reset();
    if (i == columns.size()) return true;
  }
  return false;
}

// The newest date of the table, exactly as "select max(date) from share_price" gives it. Without
// an index that begins with date, that select reads the whole table; with one on (fund_number,
// date) the same maximum is taken fund by fund, a few index steps each, whatever the table holds.
QDate newestDay(SQLite::Database& db) {
  const char* coll = nullptr;
  const bool binary =
      sqlite3_table_column_metadata(db.getHandle(), nullptr, "share_price", "date", nullptr, &coll,
                                    nullptr, nullptr, nullptr) == SQLITE_OK &&
      coll && QByteArrayView(coll).compare("BINARY", Qt::CaseInsensitive) == 0;
  const bool byFund =
      binary && !hasIndexOn(db, {"date"}) && hasIndexOn(db, {"fund_number", "date"});
  SQLite::Statement newest(db, byFund ? R"sql(
    WITH RECURSIVE funds(n) AS (
      SELECT min(fund_number) FROM share_price
      UNION ALL
      SELECT (SELECT min(fund_number) FROM share_price WHERE fund_number > n)
      FROM funds WHERE n IS NOT NULL)
    SELECT max(d) FROM (
      SELECT (SELECT max(date) FROM share_price WHERE fund_number = n) AS d
      FROM funds WHERE n IS NOT NULL
      UNION ALL
      SELECT max(date) FROM share_price WHERE fund_number IS NULL))sql"
                                      : "select max(date) from share_price");
  newest.executeStep();
  return leadingDay(newest.getColumn(0));
}

}  // namespace

// Each fund's prices from its search start up to the newest day are read once; the days are then
// walked in memory. A day has a price when any of the fund's rows of that day has one other than
// 0; the price is that of the first such row by date text, then rowid, the order in which an
// index on (fund_number, date) gives the rows. So a day that an earlier load filled counts as
// priced, whatever zero rows it also holds, and loading a file again adds nothing twice. The rows
// written by the walk lie on days it has already passed, so they change no later answer.
namespace {

// A fund's price for each day from `start` up to (not including) `newest`, in one read: the day's
// first row other than 0 in the order of date text, then rowid; 0 for a day without one.
std::vector<double> dayPrices(SQLite::Statement& query, std::int64_t fund, const QDate& start,
                              const QDate& newest) {
  const qint64 span = start.daysTo(newest);
  std::vector<double> price(span, 0.0);
  query.bind(1, fund);
  query.bind(2, dayText(start));
  query.bind(3, dayText(newest));
  while (query.executeStep()) {
    const QDate day = leadingDay(query.getColumn(0));
    if (!day.isValid()) continue;
    const qint64 i = start.daysTo(day);
    // Zero rows do not price a day.
    if (i >= 0 && i < span && price[i] == 0) price[i] = query.getColumn(1).getDouble();
  }
  query.reset();
  return price;
}

}  // namespace

// Walks one fund's days from its first price on and fills each weekday without one; returns how
// many rows it wrote.
std::int64_t Importer::fillFund(SQLite::Statement& insert, std::int64_t fund, const QDate& start,
                                const std::vector<double>& price) {
  const qint64 span = static_cast<qint64>(price.size());
  qint64 i = 0;
  while (i < span && price[i] == 0) {
    ++i;
    mTask.YieldPoint();
  }
  if (i == span) return 0;
  std::int64_t filled = 0;
  // Whatever day of the week it falls on, the first price found is the one carried.
  double carried = price[i++];
  for (; i < span; ++i) {
    const QDate day = start.addDays(i);
    if (day.dayOfWeek() >= Qt::Saturday) {
      // Weekends are neither filled nor carried from.
    } else if (price[i] == 0) {
      insert.bind(1, dayText(day));
      insert.bind(2, carried);
      insert.bind(3, fund);
      // A row a conflict clause skipped is not counted.
      filled += insert.exec();
      insert.reset();
    } else {
      carried = price[i];
    }
    mTask.YieldPoint();
  }
  return filled;
}

void Importer::m_ajust_share_prices() {
  static constexpr std::int64_t kFunds[] = {34, 35, 36, 42, 43};
  // Filling a large table touches index pages all over it; they should not spill to the
  // database before the commit.
  LargerPageCache cache(mDb, std::int64_t{16} * 1024);

  // Read once for all five funds: every row the walk writes is dated before the newest day, so the
  // newest date stays what it was.
  const QDate newest = newestDay(mDb);
  SQLite::Statement pricesQuery(mDb,
                                "select date, share_price from share_price where fund_number = ? "
                                "and date >= ? and date < ? order by date, rowid");
  SQLite::Statement insert(
      mDb, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");

  std::int64_t filled = 0;
  QDate backOff = mContext.startDate();
  for (const std::int64_t fund : kFunds) {
    // The search start moves a further week back for every fund.
    backOff = backOff.addDays(-7);
    const QDate start = backOff;
    // The newest day itself is never walked; the search for a first price gives up there.
    if (start.isValid() && newest.isValid() && start < newest)
      filled += fillFund(insert, fund, start, dayPrices(pricesQuery, fund, start, newest));
    mTask.YieldPoint();
  }
  mCurrent.filled = mCurrent.filled.value_or(0) + filled;
}
