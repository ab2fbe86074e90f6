#include "import/data_line.h"
#include "import/importer.h"
#include "import/sections.h"
#include "import/table_rows.h"

#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>

namespace sections {

void walkFundList(SectionReader& reader, const std::function<void(const Fund&)>& fund,
                  Marks* marks) {
  const Section& section = kAll[kFundList];
  const QByteArrayView end(section.end);
  // The end marker holds the begin marker: a first line with the end marker opens and closes it.
  QByteArrayView line = reader.seek(QByteArrayView(section.begin));
  if (marks) marks->begin = reader.lineNumber();
  QByteArrayView fields[3];
  while (!containsMarker(line, end) && reader.nextFields(end, line, fields)) {
    const std::optional<std::int64_t> number = data_line::toInt64(fields[0]);
    if (!number) reader.failLine(QStringLiteral("номер фонда не является целым числом"));
    fund(Fund{*number, fields[1], fields[2]});
  }
  if (marks) marks->end = reader.lineNumber();
}

}  // namespace sections

bool Importer::m_fund_lookup() {
  static const QString kCheckFailed = QStringLiteral(
      "Сбой проверки данных линий Dravik. Повторите позже и/или сообщие в Dravik о таком сбое.");
  const sections::Section& section = sections::kAll[sections::kFundList];

  return runModule(
      section, [this, prefix = section.module.errorPrefix.toString()](SectionReader& reader) {
        std::int64_t& added = mCurrent.added.emplace(0);
        // Made on the first data line, so that an empty section touches no table.
        std::optional<SQLite::Statement> check;
        std::optional<SQLite::Statement> insert;
        std::optional<TableRows> table;
        sections::walkFundList(reader, [&](const sections::Fund& fund) {
          bool exists = false;
          try {
            if (!check) check.emplace(mDb, "select 1 from fund_look_up where fund_number = ?");
            check->bind(1, fund.number);
            exists = check->executeStep();
            check->reset();
          } catch (const SQLite::Exception&) {
            throw ModuleFailure{kCheckFailed};
          }
          // A fund already known keeps its own name and line.
          if (exists) return;

          try {
            if (!insert) {
              table.emplace(mDb, "fund_look_up");
              insert.emplace(mDb,
                             "insert into fund_look_up (fund_number, fund_name, line, p_schedule, "
                             "company) values (?, ?, ?, 'yearly', 'N/A')");
            }
            insert->bind(1, fund.number);
            insert->bind(2, std::string(fund.name.data(), fund.name.size()));
            insert->bind(3, std::string(fund.line.data(), fund.line.size()));
            added += insert->exec();
            insert->reset();
          } catch (const SQLite::Exception& e) {
            throw DatabaseFailure(prefix, e);
          }
        });
        try {
          // What the table gained, whatever a trigger of its own did with the rows.
          if (table) added = table->gained(added);
        } catch (const SQLite::Exception& e) {
          throw DatabaseFailure(prefix, e);
        }
      });
}
