#include "import/data_line.h"
#include "import/importer.h"
#include "import/section_reader.h"

#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>

bool Importer::m_fund_lookup() {
  static const Module kModule{
      QStringLiteral("Список линий/фондов"),
      QStringLiteral("Данные списка линий и фондов загружены/обновлены успешно."),
      QStringLiteral("Ошибка добавления новой линии в БД: "), 100.0 / 12};
  static const QString kCheckFailed = QStringLiteral(
      "Сбой проверки данных линий Dravik. Повторите позже и/или сообщие в Dravik о таком сбое.");
  constexpr QByteArrayView kBegin(kFundLookupBegin);
  constexpr QByteArrayView kEnd("END fund_lookup DATA");

  return runModule(kModule, [this, kBegin, kEnd](SectionReader& reader) {
    // The end marker holds the begin marker: a first line with the end marker opens and closes it.
    QByteArrayView line = reader.seek(kBegin);
    if (containsMarker(line, kEnd)) return;

    // Made on the first data line, so that an empty section touches no table.
    std::optional<SQLite::Statement> check;
    std::optional<SQLite::Statement> insert;
    for (;;) {
      line = reader.next(kEnd);
      if (containsMarker(line, kEnd)) return;

      QByteArrayView fields[3];
      if (data_line::splitFields(line, fields) < 3)
        reader.failLine(QStringLiteral("меньше трёх полей, разделённых \";;\""));
      const std::optional<std::int64_t> number = data_line::toInt64(fields[0]);
      if (!number) reader.failLine(QStringLiteral("номер фонда не является целым числом"));

      bool exists = false;
      try {
        if (!check) check.emplace(mDb, "select 1 from fund_look_up where fund_number = ?");
        check->bind(1, *number);
        exists = check->executeStep();
        check->reset();
      } catch (const SQLite::Exception&) {
        throw ModuleFailure{kCheckFailed};
      }
      // A fund already known keeps its own name and line.
      if (exists) continue;

      try {
        if (!insert)
          insert.emplace(mDb,
                         "insert into fund_look_up (fund_number, fund_name, line, p_schedule, "
                         "company) values (?, ?, ?, 'yearly', 'N/A')");
        insert->bind(1, *number);
        insert->bind(2, data_line::utf8Text(fields[1]).toStdString());
        insert->bind(3, data_line::utf8Text(fields[2]).toStdString());
        insert->exec();
        insert->reset();
      } catch (const SQLite::Exception& e) {
        throw ModuleFailure{databaseError(kModule.errorPrefix, e)};
      }
    }
  });
}
