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

HeaderCheck checkHeader(LineReader& reader, const QString& accessCode, const QString& password) {
  if (!reader.open()) return {HeaderOutcome::Unreadable, {}};
  reader.setMaxLineLength(kMaxHeaderLineBytes);
  // What each line's check gives when the line cannot be what it should be.
  static constexpr HeaderOutcome kFailure[3] = {
      HeaderOutcome::WrongAccessCode, HeaderOutcome::WrongPassword, HeaderOutcome::BadStartDate};
  QString lines[3];
  for (int i = 0; i < 3; ++i) {
    if (!reader.readLine(lines[i])) {
      if (reader.lineTooLong()) return {kFailure[i], {}};
      if (reader.error()) return {HeaderOutcome::Unreadable, {}};
      for (int rest = i; rest < 3; ++rest) lines[rest].clear();  // missing lines read as empty
      break;
    }
  }
  if (!sameText(lastCodePoints(lines[0], kAccessCodeLength), accessCode))
    return {HeaderOutcome::WrongAccessCode, {}};
  if (!sameText(codePointsFrom(lines[1], kPasswordStart), password))
    return {HeaderOutcome::WrongPassword, {}};
  const QDate date = parseIsoDay(lastCodePoints(lines[2], kDateLength).toLatin1());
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
