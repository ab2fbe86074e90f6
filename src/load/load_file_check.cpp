/*
 * Builds the check report of a load file. runCheck runs on task_down's worker during a check and
 * needs mRunning's read-only checkDb; it stores the report for the main thread. The other
 * functions turn a load file format, a start date or a header's form into the report's lines.
 */
#include "load/load_file_check.h"

#include "load/load_controller.h"

void LoadController::runCheck() {
  CheckReport report;
  report.loadFile = loadFileLine(mState.load_file_format);
  report.header = headerPassedLine(mState.start_date);
  // Set without testing: a check's run begins only after the load start's header checks have
  // passed.
  report.headerPassed = true;
  report.schemaKnown = true;
  // A stop thrown from checkSections skips the assignment below, so mCheckReport keeps the empty
  // report startLoad gave it.
  report.sections = checkSections(mState.main_file, *mRunning->checkDb, true, mTask);
  // Read on the main thread once the run's end is delivered, after the worker is done with it.
  mCheckReport = std::move(report);
}

QString loadFileLine(LoadFileFormat format) {
  const LoadFileFormatEntry* entry = formatEntry(format);
  // A format with no entry gives an empty line.
  return entry ? entry->accepted : QString();
}

QString headerPassedLine(const QDate& startDate) {
  return QStringLiteral("Заголовок: код доступа и пароль верны, дата начала загрузки %1.")
      .arg(startDate.toString(Qt::ISODate));
}

QString headerFormLine(const HeaderForm& form, bool accessCodeChecked) {
  using Fault = HeaderForm::Fault;
  // Used only by the three faults that name the header's line.
  const QString at = QStringLiteral("Заголовок, строка %1: ").arg(form.line);
  switch (form.fault) {
    case Fault::None:
      return QStringLiteral("Заголовок: три строки, пароль и дата начала загрузки %1 на месте%2.")
          .arg(form.startDate.toString(Qt::ISODate),
               accessCodeChecked ? QStringLiteral(", код доступа верен")
                                 : QStringLiteral("; код доступа не проверялся"));
    case Fault::Unreadable:
      return QStringLiteral("Заголовок: файл не удалось прочитать.");
    case Fault::TooFewLines:
      return QStringLiteral("Заголовок: в файле меньше трех строк.");
    case Fault::WrongAccessCode:
      return at + QStringLiteral("не оканчивается кодом доступа.");
    case Fault::NoPassword:
      return at + QStringLiteral(
                      "нет пароля с 15-го символа (или вокруг него пробелы): его нельзя ввести.");
    case Fault::BadStartDate:
      // The load's own words for this fault.
      return at + texts::failure(LoadFailure::BadStartDate).message.body.front();
  }
  // Reached only for a fault value outside the enum's cases.
  return {};
}
