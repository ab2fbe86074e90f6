#include "import/data_line.h"
#include "import/importer.h"
#include "import/sections.h"
#include "import/table_rows.h"

#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>

namespace sections {

bool walkSharePrices(SectionReader& reader, const std::function<void()>& opened,
                     const std::function<void(const Price&)>& price, Marks* marks) {
  const Section& section = kAll[kSharePrice];
  const QByteArrayView end(section.end);
  // The end marker holds the begin marker: a first line with the end marker opens and closes
  // it, and then nothing is deleted or filled either.
  QByteArrayView line = reader.seek(QByteArrayView(section.begin));
  if (marks) marks->begin = reader.lineNumber();
  if (containsMarker(line, end)) {
    if (marks) marks->end = marks->begin;
    return false;
  }
  opened();

  const QDate latestPriceDay = QDate::currentDate().addDays(1);
  QByteArrayView fields[3];
  while (reader.nextFields(end, line, fields)) {
    const QByteArrayView day = fields[0].trimmed();
    const QDate date = data_line::toDay(day);
    if (!date.isValid())
      reader.failLine(QStringLiteral("дата не записана как ГГГГ-ММ-ДД или такого дня нет"));
    // A price cannot come from a day that has not happened yet (a day's grace for time zones);
    // such a date would also have the gap filling write a row for every weekday up to it. A
    // computer whose clock was set back would refuse every load, hence the hint.
    if (date > latestPriceDay)
      reader.failLine(QStringLiteral(
          "дата цены позже сегодняшнего дня; проверьте дату, установленную на компьютере"));
    const std::optional<double> value = data_line::toPrice(fields[1]);
    if (!value) reader.failLine(QStringLiteral("цена не является числом"));
    const std::optional<std::int64_t> number = data_line::toInt64(fields[2]);
    if (!number) reader.failLine(QStringLiteral("номер фонда не является целым числом"));
    price(Price{day, *value, *number});
  }
  if (marks) marks->end = reader.lineNumber();
  return true;
}

}  // namespace sections

bool Importer::m_share_price() {
  static const QString kInsertPrefix = QStringLiteral("Ошибка добавления цен паев линий в БД: ");
  const sections::Section& section = sections::kAll[sections::kSharePrice];

  return runModule(
      section, [this, prefix = section.module.errorPrefix.toString()](SectionReader& reader) {
        std::int64_t& removed = mCurrent.removed.emplace(0);
        std::int64_t& added = mCurrent.added.emplace(0);
        mCurrent.filled.emplace(0);
        std::optional<SQLite::Statement> insert;
        // The counts are what the table gained and lost, whatever a trigger of its own did.
        std::optional<TableRows> table;
        std::string dateTime;  // bound without a copy; stays unchanged until the row is written
        const auto deleteFromStartDay = [this, &prefix, &removed, &table] {
          // Without a start day the deletion below would empty the table.
          if (!mContext.startDate().isValid())
            throw ModuleFailure{QStringLiteral("Не задана начальная дата загрузки цен.")};
          const std::string deletion = "DELETE from share_price where date >= '" +
                                       mContext.startDate().toString(Qt::ISODate).toStdString() +
                                       "';";
          try {
            table.emplace(mDb, "share_price");
            removed = -table->gained(-mDb.exec(deletion));
          } catch (const SQLite::Exception& e) {
            throw DatabaseFailure(prefix, e);
          }
        };
        const auto insertPrice = [&](const sections::Price& price) {
          dateTime.assign(price.day.data(), price.day.size());
          dateTime.append(" 00:00:00");
          try {
            if (!insert)
              insert.emplace(
                  mDb, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");
            insert->bindNoCopy(1, dateTime);
            insert->bind(2, price.price);
            insert->bind(3, price.fundNumber);
            added += insert->exec();
            insert->reset();
          } catch (const SQLite::Exception& e) {
            throw DatabaseFailure(kInsertPrefix, e);
          }
        };
        if (!sections::walkSharePrices(reader, deleteFromStartDay, insertPrice)) return;
        insert.reset();

        try {
          added = table->gained(added);
          m_ajust_share_prices();
          mCurrent.filled = table->gained(mCurrent.filled.value_or(0));
        } catch (const SQLite::Exception& e) {
          throw DatabaseFailure(kInsertPrefix, e);
        }
      });
}
