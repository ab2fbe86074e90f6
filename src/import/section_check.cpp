/*
 * Checks a load file's main file section by section without writing anything, and turns what it
 * finds into a report. checkSections first makes one pass that finds every section's range and
 * looks for an overlap. It then gives each row of the section table a fresh SectionReader and
 * walks that section as the load would. Data sections only count their lines, and SQL blocks have
 * their statements compiled by StatementCheck, so each SectionResult gets its marks, counts and
 * first fault. A last pass, noteCutShort, flags data-like lines that fall outside every section.
 * CheckReport::text renders the results and a single verdict, and passes() gives the same verdict
 * as a boolean.
 */
#include "import/section_check.h"

#include "import/section_ranges.h"
#include "loadfile/line_reader.h"
#include "task/task.h"

#include <SQLiteCpp/Exception.h>

namespace {

QString lineCount(std::int64_t n) { return QString::number(n); }

// "строки 4–6", "со строки 4" or "раздел не найден".
QString span(const sections::Marks& marks) {
  // A begin of 0 means the begin marker was never met. A begin with end 0 means the section never
  // closed, e.g. begin 4 and end 0 gives "со строки 4".
  if (marks.begin == 0) return QStringLiteral("раздел не найден");
  if (marks.end == 0) return QStringLiteral("со строки %1").arg(lineCount(marks.begin));
  return QStringLiteral("строки %1–%2").arg(lineCount(marks.begin), lineCount(marks.end));
}

QString noteText(const CheckNote& note) {
  return note.line > 0 ? QStringLiteral("в строке %1: %2").arg(lineCount(note.line), note.message)
                       : note.message;
}

// A line that a section would hold: not empty, and no comment ("--" starts a marker or a note).
bool dataLike(QByteArrayView line) {
  // Trimming first means an indented "  -- x" still counts as a comment, and a line of only white
  // space counts as empty.
  const QByteArrayView trimmed = line.trimmed();
  return !trimmed.isEmpty() && !trimmed.startsWith("--");
}

// Notes, for each section, the first data-like line after its end that no section holds.
void noteCutShort(const std::shared_ptr<const PlaintextFile>& mainFile,
                  std::vector<SectionResult>& results, Task& task) {
  // A section holds its lines from begin to end inclusive, and one that never closed holds every
  // line from its begin on. A section whose begin marker was not found holds nothing.
  const auto held = [&results](std::int64_t line) {
    for (const SectionResult& r : results)
      if (r.marks.begin != 0 && line >= r.marks.begin && (r.marks.end == 0 || line <= r.marks.end))
        return true;
    return false;
  };
  // A fresh reader from the file's start, independent of the section readers. If it cannot open,
  // no cut-short notes are made.
  LineReader reader(mainFile);
  if (!reader.open()) return;
  QByteArrayView line;
  while (reader.readLine(line)) {
    const std::int64_t n = reader.lineNumber();
    // One yield point per line, so a stop asked of the task can end this pass too.
    task.YieldPoint();
    if (held(n) || !dataLike(line)) continue;
    // The section that ended last before this line.
    SectionResult* ended = nullptr;
    for (SectionResult& r : results)
      if (r.marks.end != 0 && r.marks.end < n && (!ended || r.marks.end > ended->marks.end))
        ended = &r;
    // Only the first such line per section is kept. Its message stays empty because text() writes
    // the warning itself.
    if (ended && !ended->cutShort) ended->cutShort = CheckNote{n, {}};
  }
}

}  // namespace

std::vector<SectionResult> checkSections(const std::shared_ptr<const PlaintextFile>& mainFile,
                                         SQLite::Database& db, bool schemaKnown, Task& task) {
  using namespace sections;
  StatementCheck statements(db, schemaKnown, task);
  // One result per row, at the same index as kAll, which text() relies on when it names sections.
  std::vector<SectionResult> results(kCount);
  // The load refuses a file whose sections overlap in its first module, before anything is
  // written; the check tells it there too.
  std::optional<CheckNote> refused;
  // The reader here is named for the first section, so a failure while finding ranges lands on it
  // with no line number.
  try {
    SectionReader reader(mainFile, task, kAll[0].module.section.toString());
    if (const auto overlap = firstOverlap(findRanges(reader)))
      refused = CheckNote{overlap->line, overlap->message};
  } catch (const ModuleFailure& f) {
    refused = CheckNote{0, f.message};
  }
  for (int i = 0; i < kCount; ++i) {
    const Section& section = kAll[i];
    SectionResult& r = results[i];
    // Kept as an optional so the handlers can tell whether the constructor threw. In that case
    // there is no line to report, and 0 is used.
    std::optional<SectionReader> reader;
    try {
      // Every section reads from the start of the file, so one section's failure leaves the
      // others' reading untouched.
      reader.emplace(mainFile, task, section.module.section.toString());
      switch (section.kind) {
        case Kind::FundList:
          // The walk fills r.marks as it meets the markers. When it throws, items keeps the count
          // of lines handed over before the fault.
          walkFundList(
              *reader, [&r](const Fund&) { ++r.items; }, &r.marks);
          break;
        case Kind::SharePrices:
          walkSharePrices(
              *reader, [] {}, [&r](const Price&) { ++r.items; }, &r.marks);
          break;
        case Kind::SqlBlock: {
          const SqlBody body = readSqlBlock(*reader, section, &r.marks);
          // Only compiled, never run: the outcome gives the statement count, how many could not be
          // decided, and any failure.
          const StatementCheck::Outcome o = statements.check(body, section.module);
          r.items = o.statements;
          r.undecided = o.undecided;
          r.firstUndecided = o.firstUndecided;
          r.fault = o.failure;
          break;
        }
      }
    } catch (const ModuleFailure& f) {
      // The line is the one the reader last read, i.e. where the walk stopped.
      r.fault = CheckNote{reader ? reader->lineNumber() : 0, f.message};
    } catch (const SQLite::Exception& e) {
      // Database errors carry the module's own prefix, as the load would show them.
      r.fault = CheckNote{0, databaseError(section.module.errorPrefix.toString(), e)};
    } catch (const std::exception& e) {
      r.fault = CheckNote{0, internalError(section.module.section, e)};
    }
    // The overlap refusal replaces the first section's own fault, because the load refuses such a
    // file before its first module writes.
    if (i == 0 && refused) r.fault = refused;
  }
  // Runs after every walk, so every section's marks are known.
  noteCutShort(mainFile, results, task);
  return results;
}

bool CheckReport::passes() const {
  // A report whose section list is not one result per table row never passes.
  if (!headerPassed || sections.size() != sections::kCount) return false;
  for (const SectionResult& r : sections)
    if (r.fault) return false;
  return true;
}

QStringList CheckReport::text() const {
  QStringList out;
  if (!loadFile.isEmpty()) out << loadFile;
  out << header;
  int firstFault = -1;
  // Bounded by both sizes so a short list cannot be indexed past its end.
  for (int i = 0; i < static_cast<int>(sections.size()) && i < sections::kCount; ++i) {
    const SectionResult& r = sections[i];
    const bool data = sections::kAll[i].kind != sections::Kind::SqlBlock;
    QString line =
        QStringLiteral("%1. %2: %3")
            .arg(QString::number(i + 1), sections::kAll[i].module.section, span(r.marks));
    // Counts appear only for sections whose begin marker was found.
    if (r.marks.begin != 0)
      line += (data ? QStringLiteral(", строк данных: %1") : QStringLiteral(", операторов SQL: %1"))
                  .arg(lineCount(r.items));
    out << line + QStringLiteral(".");
    if (r.fault) {
      out << QStringLiteral("   Сбой ") + noteText(*r.fault);
      // The earliest faulted section decides the verdict, since the load stops there.
      if (firstFault < 0) firstFault = i;
    }
    if (r.cutShort)
      out << QStringLiteral(
                 "   Внимание: строка %1 после конца раздела похожа на его данные или SQL — "
                 "возможно, раздел обрезан: маркер его конца оказался внутри данных.")
                 .arg(lineCount(r.cutShort->line));
    // Undecided statements are listed only when a schema was known. Without one, the note after
    // the loop speaks for every block.
    if (schemaKnown && r.firstUndecided)
      out << QStringLiteral(
                 "   Не проверено операторов SQL: %1 — им может быть нужно то, что создает или "
                 "меняет более ранний оператор загрузки; первый ")
                     .arg(lineCount(r.undecided)) +
                 noteText(*r.firstUndecided);
  }
  if (!schemaKnown)
    out << QStringLiteral(
        "База данных не указана: у операторов SQL проверены только синтаксис и запрещенные "
        "команды.");
  // A bad header outranks any section fault, because nothing would start.
  if (!headerPassed) {
    out << QStringLiteral("Итог: загрузка не начнется: заголовок файла неверен.");
  } else if (firstFault >= 0) {
    const CheckNote& fault = *sections[firstFault].fault;
    QString verdict = QStringLiteral("Итог: загрузка остановится на разделе \"%1\"")
                          .arg(sections::kAll[firstFault].module.section);
    if (fault.line > 0) verdict += QStringLiteral(" (строка %1)").arg(lineCount(fault.line));
    verdict += QStringLiteral(".");
    // The sentence is added only when at least one section comes before the fault.
    if (firstFault > 0) verdict += QStringLiteral(" Разделы до него будут загружены.");
    out << verdict;
  } else {
    out << QStringLiteral("Итог: загрузка пройдет все проверки.");
  }
  return out;
}
