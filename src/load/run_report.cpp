/*
 * Builds a run's summary and its journal entry from a RunReport. runSummary lists each section
 * that ran, the modules never reached and the run's time. journalEntry adds a head line, the load
 * file, the folder and the final message. Outside texts pass through printable and continuation
 * lines are indented, so outcomeInEntry can find the outcome line by its exact text between line
 * breaks.
 */
#include "load/run_report.h"

#include "load/texts.h"
#include "loadfile/load_file_format.h"

#include <QDir>
#include <QStringList>

namespace {

// Texts that come from outside (file and folder names, messages) keep the entry's lines its own.
QString printable(QString text) {
  // Every control character, line breaks and tabs included, becomes '?', so an outside text can
  // never start a line of its own.
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
  return text;
}

QString seconds(qint64 ms) {
  // Milliseconds as seconds with three decimals: 1234 ms gives "1.234 с".
  return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3) + QStringLiteral(" с");
}

QString outcomeText(RunReport::Outcome outcome) {
  switch (outcome) {
    case RunReport::Outcome::Finished:
      return QStringLiteral("завершена");
    case RunReport::Outcome::Stopped:
      return QStringLiteral("прервана");
    case RunReport::Outcome::Failed:
      break;
  }
  return QStringLiteral("сбой");
}

QString sectionLine(int step, const SectionRecord& section) {
  QStringList parts;
  switch (section.outcome) {
    case SectionRecord::Outcome::Stored:
      parts << QStringLiteral("загружен");
      break;
    case SectionRecord::Outcome::Failed:
      parts << QStringLiteral("сбой, изменения раздела отменены");
      if (section.code != 0)
        parts << QStringLiteral("код ошибки SQLite %1, расширенный %2")
                     .arg(section.code)
                     .arg(section.extendedCode);
      if (section.line > 0) parts << QStringLiteral("строка %1").arg(section.line);
      if (section.sqlLine > 0) parts << QStringLiteral("SQL со строки %1").arg(section.sqlLine);
      break;
    case SectionRecord::Outcome::Stopped:
      parts << QStringLiteral("прерван, изменения раздела отменены");
      break;
  }
  // A count is printed only when it was measured; a measured zero still shows.
  const auto count = [&parts](const char16_t* what, const std::optional<std::int64_t>& n) {
    if (n) parts << QString::fromUtf16(what) + QString::number(*n);
  };
  count(u"удалено строк: ", section.removed);
  count(u"добавлено строк: ", section.added);
  count(u"дозаполнено цен: ", section.filled);
  count(u"изменено строк: ", section.changed);
  parts << seconds(section.ms);
  // Sections are numbered from 1 in record order, e.g. "  2. <section>: загружен; добавлено строк:
  // 5; 0.500 с".
  return QStringLiteral("  %1. %2: ").arg(step).arg(section.section) +
         parts.join(QStringLiteral("; "));
}

const QString kOutcomeHead = QStringLiteral("Итог загрузки: ");

}  // namespace

int outcomeInEntry(const QString& entry) {
  // The outcome line must have a line break on both sides; in an entry the folder line precedes it
  // and further lines follow it.
  for (const RunReport::Outcome outcome :
       {RunReport::Outcome::Finished, RunReport::Outcome::Failed, RunReport::Outcome::Stopped})
    if (entry.contains(QLatin1Char('\n') + kOutcomeHead + outcomeText(outcome) + QLatin1Char('\n')))
      return static_cast<int>(outcome);
  return -1;
}

QString runSummary(const RunReport& run) {
  QStringList lines{kOutcomeHead + outcomeText(run.outcome)};
  // Only a format the texts name: format 1's summaries stay as support knows them.
  if (namedInTexts(static_cast<LoadFileFormat>(run.loadFileFormat)))
    lines << QStringLiteral("  Загрузочный файл: формат %1.").arg(run.loadFileFormat);
  const ImportRecord& import = run.import;
  if (import.modules == 0) lines << QStringLiteral("  Импорт не начинался.");
  int step = 0;
  for (const SectionRecord& section : import.sections) lines << sectionLine(++step, section);
  // Modules counted but without a section record were never reached: with 5 modules and 3
  // sections, "2 из 5" is told.
  const int notRun = import.modules - step;
  if (notRun > 0)
    lines << QStringLiteral("  Разделов не загружалось: %1 из %2.").arg(notRun).arg(import.modules);
  if (!import.restorePoint.isEmpty()) lines << texts::restorePointLine(import.restorePoint);
  lines << QStringLiteral("Время: ") + seconds(run.ms);
  return lines.join(QLatin1Char('\n'));
}

QString journalEntryHead(const QDateTime& when, const QString& program) {
  // Converted to a fixed offset equal to its own, so the ISO text carries that offset, ending in
  // e.g. +03:00.
  return QString::fromLatin1(kJournalEntryMark) +
         when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate) + QStringLiteral(" ") +
         printable(program);
}

QString journalFolderLine(const QString& mvFolder) {
  return QStringLiteral("Папка Marvolt: ") + printable(QDir::toNativeSeparators(mvFolder));
}

QStringList journalMessageLines(const QString& text) {
  constexpr qsizetype kLongestMessage = 2000;
  // A message of several lines continues indented, so that no line of it can pass for the mark
  // that starts an entry.
  QString message = text.left(kLongestMessage);
  // The length is cut before the split and carriage returns are dropped, so "\r\n" breaks give the
  // same lines as "\n".
  message.remove(QLatin1Char('\r'));
  const QStringList messageLines = message.split(QLatin1Char('\n'));
  // An empty message is written as "(нет)", so the line is never left bare.
  QStringList lines{QStringLiteral("Сообщение: ") + (message.isEmpty()
                                                         ? QStringLiteral("(нет)")
                                                         : printable(messageLines.first()))};
  for (qsizetype i = 1; i < messageLines.size(); ++i)
    lines << QStringLiteral("  ") + printable(messageLines[i]);
  return lines;
}

QString journalEntry(const RunReport& run) {
  QStringList lines{journalEntryHead(run.started, run.program)};
  lines << QStringLiteral("Загрузочный файл: ") + printable(run.loadFileName) +
               (run.loadFileSize < 0 ? QStringLiteral(", размер неизвестен")
                                     : QStringLiteral(", %1 байт").arg(run.loadFileSize));
  lines << journalFolderLine(run.mvFolder);
  lines << runSummary(run);
  lines << journalMessageLines(run.message);
  // Ends with two line breaks, leaving an empty line after the entry's last.
  return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}
