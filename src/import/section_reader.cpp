/*
 * Wraps a LineReader on the main file for one section's module. Every way the reading can go wrong
 * is thrown as a ModuleFailure whose text names the section: open failure, read error, missing
 * marker, a file ending before the end marker, or a non-UTF-8 or short data line. Each line read
 * passes through the task's YieldPoint. seek finds the begin marker, through SectionStarts when
 * one is given and otherwise by a scan from the first line. next and nextFields then read the body
 * up to the end marker. databaseError and fileErrorInSentence shape the texts of other errors.
 */
#include "import/section_reader.h"

#include "import/data_line.h"

#include <utility>

QString databaseError(const QString& prefix, const SQLite::Exception& e) {
  int code = e.getErrorCode();
  // Only the primary code, whether or not the connection reports extended codes.
  if (code > 0) code &= 0xff;
  return prefix + QString::fromUtf8(e.what()) + QStringLiteral(" (") + QString::number(code) +
         QStringLiteral(").");
}

QString fileErrorInSentence(const QString& systemText) {
  const QString text = systemText.trimmed();
  // E.g. "Access is denied." becomes "Access is denied", so the sentence around it supplies its
  // own full stop.
  return text.endsWith(u'.') ? text.chopped(1) : text;
}

SectionReader::SectionReader(std::shared_ptr<const PlaintextFile> mainFile, Task& task,
                             QString section, SectionStarts* starts)
    : mReader(std::move(mainFile)), mTask(task), mSection(std::move(section)), mStarts(starts) {
  // Throwing here means no reader ever exists that failed to open.
  if (!mReader.open())
    throw ModuleFailure{QStringLiteral("Не удалось открыть файл данных загрузки: %1.")
                            .arg(fileErrorInSentence(mReader.errorString()))};
}

bool SectionReader::read(QByteArrayView& line) {
  if (mReader.readLine(line)) {
    mTask.YieldPoint();
    return true;
  }
  // readLine returns false both at the end of the file and on an error. Only the error throws, and
  // the end returns false for the caller to judge.
  if (mReader.error()) failRead();
  return false;
}

void SectionReader::failRead() const {
  throw ModuleFailure{QStringLiteral("Ошибка чтения файла данных загрузки (раздел \"%1\"): %2.")
                          .arg(mSection, fileErrorInSentence(mReader.errorString()))};
}

bool SectionReader::seekAny(std::span<const QByteArrayView> markers, QByteArrayView& line) {
  const bool found = mReader.readLineContainingAny(markers, line);
  mTask.YieldPoint();
  if (!found && mReader.error()) failRead();
  return found;
}

QByteArrayView SectionReader::seek(QByteArrayView marker) {
  QByteArrayView line;
  const bool found =
      mStarts ? mStarts->seek(mReader, marker, line) : mReader.readLineContaining(marker, line);
  mTask.YieldPoint();
  if (found) return line;
  if (mReader.error()) failRead();
  // Reaching this point with no read error means the marker is absent from the file.
  throw ModuleFailure{
      QStringLiteral("В файле загрузки нет раздела \"%1\": не найдена строка \"%2\".")
          .arg(mSection, QString::fromLatin1(marker))};
}

QByteArrayView SectionReader::next(QByteArrayView endMarker) {
  QByteArrayView line;
  if (read(line)) return line;
  throw ModuleFailure{
      QStringLiteral("Раздел \"%1\" файла загрузки не закончен: не найдена строка \"%2\".")
          .arg(mSection, QString::fromLatin1(endMarker))};
}

void SectionReader::requireUtf8(QByteArrayView line) const {
  if (!validUtf8(line)) failLine(QStringLiteral("текст не в кодировке UTF-8"));
}

bool SectionReader::nextFields(QByteArrayView endMarker, QByteArrayView& line,
                               QByteArrayView (&fields)[3]) {
  line = next(endMarker);
  // The end marker's line ends the section before the UTF-8 and field checks, so it is never
  // checked as data.
  if (containsMarker(line, endMarker)) return false;
  requireUtf8(line);
  // Fewer than three fields fails the line, and failLine names its line number.
  if (data_line::splitFields(line, fields) < 3)
    failLine(QStringLiteral("меньше трёх полей, разделённых \";;\""));
  return true;
}

void SectionReader::failLine(const QString& reason) const {
  throw ModuleFailure{QStringLiteral("Ошибка в разделе \"%1\" файла загрузки, строка %2: %3.")
                          .arg(mSection, QString::number(mReader.lineNumber()), reason)};
}
