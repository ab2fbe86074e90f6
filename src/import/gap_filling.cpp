#include "import/data_line.h"
#include "import/importer.h"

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

// Filling a large table touches index pages all over it; in SQLite's default cache (about 2 MB)
// they would spill to the database file, with journal syncs, long before the commit. The
// connection's own setting comes back afterwards.
class LargerCache {
 public:
  explicit LargerCache(SQLite::Database& db)
      : mDb(db), mOld(db.execAndGet("PRAGMA cache_size").getInt()) {
    const std::int64_t kib =
        mOld < 0 ? -std::int64_t{mOld}
                 : std::int64_t{mOld} * db.execAndGet("PRAGMA page_size").getInt() / 1024;
    if (kib < kKib) mDb.exec("PRAGMA cache_size = -" + std::to_string(kKib));
  }
  ~LargerCache() {
    try {
      mDb.exec("PRAGMA cache_size = " + std::to_string(mOld));
    } catch (const SQLite::Exception&) {
      // Only a speed setting: a failure here must not fail the import.
    }
  }
  LargerCache(const LargerCache&) = delete;
  LargerCache& operator=(const LargerCache&) = delete;

 private:
  static constexpr std::int64_t kKib = 16 * 1024;
  SQLite::Database& mDb;
  int mOld;
};

}  // namespace

// Each fund's prices from its search start up to the newest day are read once; the days are then
// walked in memory. A day has a price when any of the fund's rows of that day has one other than
// 0; the price is that of the first such row by date text, then rowid, the order in which an
// index on (fund_number, date) gives the rows. So a day that an earlier load filled counts as
// priced, whatever zero rows it also holds, and loading a file again adds nothing twice. The rows
// written by the walk lie on days it has already passed, so they change no later answer.
void Importer::m_ajust_share_prices() {
  static constexpr std::int64_t kFunds[] = {34, 35, 36, 42, 43};
  LargerCache cache(mDb);

  SQLite::Statement newestQuery(mDb, "select max(date) from share_price");
  SQLite::Statement pricesQuery(mDb,
                                "select date, share_price from share_price where fund_number = ? "
                                "and date >= ? and date < ? order by date, rowid");
  SQLite::Statement insert(
      mDb, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");

  std::int64_t filled = 0;
  QDate backOff = mContext.startDate();
  for (const std::int64_t fund : kFunds) {
    newestQuery.executeStep();
    const QDate newest = leadingDay(newestQuery.getColumn(0));
    newestQuery.reset();

    // The search start moves a further week back for every fund.
    backOff = backOff.addDays(-7);
    const QDate start = backOff;
    // The newest day itself is never walked; the search for a first price gives up there.
    if (start.isValid() && newest.isValid() && start < newest) {
      const qint64 span = start.daysTo(newest);
      std::vector<double> price(span, 0.0);  // 0: no price yet for that day
      pricesQuery.bind(1, fund);
      pricesQuery.bind(2, dayText(start));
      pricesQuery.bind(3, dayText(newest));
      while (pricesQuery.executeStep()) {
        const QDate day = leadingDay(pricesQuery.getColumn(0));
        if (!day.isValid()) continue;
        const qint64 i = start.daysTo(day);
        // The day's first row other than 0 gives its price; zero rows do not price a day.
        if (i >= 0 && i < span && price[i] == 0) price[i] = pricesQuery.getColumn(1).getDouble();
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
            ++filled;
          } else {
            carried = price[i];
          }
          mTask.YieldPoint();
        }
      }
    }
    mTask.YieldPoint();
  }
  mCurrent.filled = mCurrent.filled.value_or(0) + filled;
}
