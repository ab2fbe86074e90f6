#include "import/data_line.h"
#include "import/importer.h"
#include "import/page_cache.h"

#include <SQLiteCpp/Statement.h>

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

}  // namespace

// Each fund's prices from its search start up to the newest day are read once; the days are then
// walked in memory. For every day the price used is that of the fund's first row of that day in
// table order, as a select by "date like 'day%'" without an ordering would return it; the rows
// written by the walk lie on days it has already passed, so they change no later answer.
void Importer::m_ajust_share_prices() {
  static constexpr std::int64_t kFunds[] = {34, 35, 36, 42, 43};
  // Filling a large table touches index pages all over it; they should not spill to the
  // database before the commit.
  LargerPageCache cache(mDb, 16 * 1024);

  // Read once for all five funds: every row the walk writes is dated before the newest day, so the
  // newest date stays what it was. Without an index on date this select reads the whole table.
  const QDate newest = [this] {
    SQLite::Statement newestQuery(mDb, "select max(date) from share_price");
    newestQuery.executeStep();
    return leadingDay(newestQuery.getColumn(0));
  }();
  SQLite::Statement pricesQuery(mDb,
                                "select date, share_price from share_price where fund_number = ? "
                                "and date >= ? and date < ? order by rowid");
  SQLite::Statement insert(
      mDb, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");

  QDate backOff = mState.start_date;
  for (const std::int64_t fund : kFunds) {
    // The search start moves a further week back for every fund.
    backOff = backOff.addDays(-7);
    const QDate start = backOff;
    // The newest day itself is never walked; the search for a first price gives up there.
    if (start.isValid() && newest.isValid() && start < newest) {
      const qint64 span = start.daysTo(newest);
      std::vector<double> price(span, 0.0);  // 0 also for a day without a row
      std::vector<bool> seen(span, false);
      pricesQuery.bind(1, fund);
      pricesQuery.bind(2, dayText(start));
      pricesQuery.bind(3, dayText(newest));
      while (pricesQuery.executeStep()) {
        const QDate day = leadingDay(pricesQuery.getColumn(0));
        if (!day.isValid()) continue;
        const qint64 i = start.daysTo(day);
        if (i < 0 || i >= span || seen[i]) continue;
        seen[i] = true;
        price[i] = pricesQuery.getColumn(1).getDouble();
      }
      pricesQuery.reset();

      qint64 i = 0;
      while (i < span && price[i] == 0) {
        ++i;
        mTask.YieldPoint();
      }
      if (i < span) {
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
            insert.exec();
            insert.reset();
          } else {
            carried = price[i];
          }
          mTask.YieldPoint();
        }
      }
    }
    mTask.YieldPoint();
  }
}
