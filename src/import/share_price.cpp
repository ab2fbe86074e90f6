#include "import/data_line.h"
#include "import/importer.h"
#include "import/section_reader.h"

#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>

bool Importer::m_share_price() {
  static const Module kModule{
      QStringLiteral("Цены линий/фондов"),
      QStringLiteral("Данные цен линий и фондов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки цен паев линии Dravik в БД: "), 200.0 / 12};
  static const QString kInsertPrefix = QStringLiteral("Ошибка добавления цен паев линий в БД: ");
  constexpr QByteArrayView kBegin(kSharePriceBegin);
  constexpr QByteArrayView kEnd("END share_price DATA");

  return runModule(kModule, [this, kBegin, kEnd](SectionReader& reader) {
    // The end marker holds the begin marker: a first line with the end marker opens and closes
    // it, and then nothing is deleted or filled either.
    QByteArrayView line = reader.seek(kBegin);
    if (containsMarker(line, kEnd)) return;

    // Without a start day the deletion below would empty the table.
    if (!mState.start_date.isValid())
      throw ModuleFailure{QStringLiteral("Не задана начальная дата загрузки цен.")};
    const std::string deletion = "DELETE from share_price where date >= '" +
                                 mState.start_date.toString(Qt::ISODate).toStdString() + "';";
    try {
      mDb.exec(deletion);
    } catch (const SQLite::Exception& e) {
      throw ModuleFailure{databaseError(kModule.errorPrefix, e)};
    }

    const QDate latestPriceDay = QDate::currentDate().addDays(1);
    std::optional<SQLite::Statement> insert;
    std::string dateTime;  // bound without a copy; stays unchanged until the row is written
    for (;;) {
      line = reader.next(kEnd);
      if (containsMarker(line, kEnd)) break;

      QByteArrayView fields[3];
      if (data_line::splitFields(line, fields) < 3)
        reader.failLine(QStringLiteral("меньше трёх полей, разделённых \";;\""));
      const QByteArrayView day = fields[0].trimmed();
      const QDate date = data_line::toDay(day);
      if (!date.isValid())
        reader.failLine(QStringLiteral("дата не записана как ГГГГ-ММ-ДД или такого дня нет"));
      // A price cannot come from a day that has not happened yet (a day's grace for time zones);
      // such a date would also have the gap filling write a row for every weekday up to it.
      if (date > latestPriceDay)
        reader.failLine(QStringLiteral("дата цены позже сегодняшнего дня"));
      const std::optional<double> price = data_line::toPrice(fields[1]);
      if (!price) reader.failLine(QStringLiteral("цена не является числом"));
      const std::optional<std::int64_t> number = data_line::toInt64(fields[2]);
      if (!number) reader.failLine(QStringLiteral("номер фонда не является целым числом"));

      dateTime.assign(day.data(), day.size());
      dateTime.append(" 00:00:00");
      try {
        if (!insert)
          insert.emplace(
              mDb, "insert into share_price (date, share_price, fund_number) values (?, ?, ?)");
        insert->bindNoCopy(1, dateTime);
        insert->bind(2, *price);
        insert->bind(3, *number);
        insert->exec();
        insert->reset();
      } catch (const SQLite::Exception& e) {
        throw ModuleFailure{databaseError(kInsertPrefix, e)};
      }
    }
    insert.reset();

    try {
      m_ajust_share_prices();
    } catch (const SQLite::Exception& e) {
      throw ModuleFailure{databaseError(kInsertPrefix, e)};
    }
  });
}
