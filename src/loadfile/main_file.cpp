#include "loadfile/main_file.h"

#include "loadfile/iso_day.h"
#include "loadfile/line_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype kAccessCodeLength = 6;
constexpr qsizetype kPasswordStart = 15;
constexpr qsizetype kDateLength = 10;

bool sameText(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString mainFilePath(const QString& tempFolder, const QString& loadFile) {
  return QDir(tempFolder).filePath(QFileInfo(loadFile).fileName());
}

QString lastCodePoints(const QString& text, qsizetype count) {
  qsizetype i = text.size();
  for (; count > 0 && i > 0; --count) {
    --i;
    if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) --i;
  }
  return text.mid(i);
}

QString codePointsFrom(const QString& text, qsizetype first) {
  qsizetype i = 0;
  for (qsizetype skip = first - 1; skip > 0 && i < text.size(); --skip) {
    const bool pair =
        text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    i += pair ? 2 : 1;
  }
  return text.mid(i);
}

namespace {

// Line 1 against the access code, line 3's start date: the same for the load and the form check.
bool endsWithCode(const QString& line1, const QString& accessCode) {
  return sameText(lastCodePoints(line1, kAccessCodeLength), accessCode);
}
QDate startDateOf(const QString& line3) {
  return parseIsoDay(lastCodePoints(line3, kDateLength).toLatin1());
}

// Reads the header's three lines; a missing line reads as an empty one. `present` tells how many
// are there. A line longer than kMaxHeaderLineBytes ends the reading: `tooLong` is its index.
bool readHeader(LineReader& reader, QString (&lines)[3], int& present, int& tooLong) {
  present = 0;
  tooLong = -1;
  if (!reader.open()) return false;
  reader.setMaxLineLength(kMaxHeaderLineBytes);
  for (; present < 3; ++present) {
    if (!reader.readLine(lines[present])) {
      if (reader.lineTooLong()) tooLong = present;
      if (reader.error()) return false;
      for (int rest = present; rest < 3; ++rest) lines[rest].clear();
      break;
    }
  }
  return true;
}

HeaderCheck checkHeader(LineReader& reader, const QString& accessCode, const QString& password) {
  // What each line's check gives when the line cannot be what it should be.
  static constexpr HeaderOutcome kFailure[3] = {
      HeaderOutcome::WrongAccessCode, HeaderOutcome::WrongPassword, HeaderOutcome::BadStartDate};
  QString lines[3];
  int present = 0;
  int tooLong = -1;
  if (!readHeader(reader, lines, present, tooLong)) return {HeaderOutcome::Unreadable, {}};
  if (tooLong >= 0) return {kFailure[tooLong], {}};
  if (!endsWithCode(lines[0], accessCode)) return {HeaderOutcome::WrongAccessCode, {}};
  if (!sameText(codePointsFrom(lines[1], kPasswordStart), password))
    return {HeaderOutcome::WrongPassword, {}};
  const QDate date = startDateOf(lines[2]);
  if (!date.isValid()) return {HeaderOutcome::BadStartDate, {}};
  return {HeaderOutcome::Ok, date};
}

}  // namespace

HeaderCheck checkMainFileHeader(std::shared_ptr<const PlaintextFile> mainFile,
                                const QString& accessCode, const QString& password) {
  LineReader reader(std::move(mainFile));
  return checkHeader(reader, accessCode, password);
}

HeaderCheck checkMainFileHeader(const QString& mainFile, const QString& accessCode,
                                const QString& password) {
  LineReader reader(mainFile);
  return checkHeader(reader, accessCode, password);
}

HeaderForm checkHeaderForm(std::shared_ptr<const PlaintextFile> mainFile,
                           const QString& accessCode) {
  LineReader reader(std::move(mainFile));
  QString lines[3];
  int present = 0;
  int tooLong = -1;
  using Fault = HeaderForm::Fault;
  if (!readHeader(reader, lines, present, tooLong)) return {Fault::Unreadable, {}, {}};
  if (tooLong >= 0) return {Fault::LineTooLong, tooLong + 1, {}};
  if (present < 3) return {Fault::TooFewLines, present, {}};
  if (!accessCode.isEmpty() && !endsWithCode(lines[0], accessCode))
    return {Fault::WrongAccessCode, 1, {}};
  // A typed password is trimmed and never empty: an empty one, or one with white space around
  // it, can never match.
  const QString password = codePointsFrom(lines[1], kPasswordStart);
  if (password.isEmpty() || password.trimmed() != password) return {Fault::NoPassword, 2, {}};
  const QDate date = startDateOf(lines[2]);
  if (!date.isValid()) return {Fault::BadStartDate, 3, {}};
  return {Fault::None, 0, date};
}
