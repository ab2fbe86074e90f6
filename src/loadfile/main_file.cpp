#include "loadfile/main_file.h"

#include "loadfile/iso_day.h"
#include "loadfile/line_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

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

// One header line as its checks need it, kept within a bound whatever the line's length: its
// beginning (enough bytes for a number of UTF-16 units the caller chooses) and its last bytes.
// Decoded as Qt decodes, invalid bytes becoming U+FFFD: a wrong key's random bytes fail to match.
class HeaderLine {
 public:
  explicit HeaderLine(qsizetype headUnits = 0)
      // Every UTF-16 unit comes from at most three bytes; three more for a sequence cut short.
      : mHeadUnits(headUnits), mHeadBytes(3 * (headUnits + 1) + 3) {}

  void add(QByteArrayView piece) {
    mLength += piece.size();
    mHead.append(piece.first(std::min(piece.size(), mHeadBytes - mHead.size())));
    mTail.append(piece.last(std::min(piece.size(), kTailBytes)));
    if (mTail.size() > kTailBytes) mTail.remove(0, mTail.size() - kTailBytes);
  }

  // The whole line when it is no longer than the units asked for; otherwise nothing.
  std::optional<QString> whole() const {
    if (mLength > mHead.size()) return std::nullopt;
    QString text = QString::fromUtf8(mHead);
    if (text.size() > mHeadUnits) return std::nullopt;
    return text;
  }
  // At least the first headUnits units of the line (all of it when shorter).
  QString head() const { return QString::fromUtf8(mHead); }
  // Its last `count` code points; `count` is small (the tail keeps 4 bytes for each and more).
  QString last(qsizetype count) const { return lastCodePoints(QString::fromUtf8(mTail), count); }

 private:
  static constexpr qsizetype kTailBytes = 64;
  qsizetype mHeadUnits;
  qsizetype mHeadBytes;
  qint64 mLength = 0;
  QByteArray mHead;
  QByteArray mTail;
};

// Reads the header's three lines into `lines` (already made with the beginnings they must keep);
// a missing line reads as an empty one. `present` tells how many are there.
bool readHeader(LineReader& reader, HeaderLine (&lines)[3], int& present) {
  present = 0;
  if (!reader.open()) return false;
  for (; present < 3; ++present) {
    HeaderLine& line = lines[present];
    if (!reader.readLineInPieces([&line](QByteArrayView piece) { line.add(piece); })) {
      if (reader.error()) return false;
      break;
    }
  }
  return true;
}

// Line 1 against the access code, line 3's start date: the same for the load and the form check.
bool endsWithCode(const HeaderLine& line1, const QString& accessCode) {
  return sameText(line1.last(kAccessCodeLength), accessCode);
}
QDate startDateOf(const HeaderLine& line3) {
  return parseIsoDay(line3.last(kDateLength).toLatin1());
}

// The units of line 2 that hold the fourteen characters not read, surrogate pairs included.
constexpr qsizetype kSkippedUnits = 2 * (kPasswordStart - 1);

HeaderCheck checkHeader(LineReader& reader, const QString& accessCode, const QString& password) {
  // Case folding keeps the length, so a line 2 longer than this can hold no matching password.
  HeaderLine lines[3] = {HeaderLine(), HeaderLine(kSkippedUnits + password.size()), HeaderLine()};
  int present = 0;
  if (!readHeader(reader, lines, present)) return {HeaderOutcome::Unreadable, {}};
  if (!endsWithCode(lines[0], accessCode)) return {HeaderOutcome::WrongAccessCode, {}};
  const std::optional<QString> line2 = lines[1].whole();
  if (!line2 || !sameText(codePointsFrom(*line2, kPasswordStart), password))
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
  // Line 2 up to the password's first unit; its last unit comes from the line's end.
  HeaderLine lines[3] = {HeaderLine(), HeaderLine(kSkippedUnits + 2), HeaderLine()};
  int present = 0;
  using Fault = HeaderForm::Fault;
  if (!readHeader(reader, lines, present)) return {Fault::Unreadable, {}, {}};
  if (present < 3) return {Fault::TooFewLines, present, {}};
  if (!accessCode.isEmpty() && !endsWithCode(lines[0], accessCode))
    return {Fault::WrongAccessCode, 1, {}};
  // A typed password is trimmed and never empty: an empty one, or one with white space around
  // it, can never match.
  const QString start = codePointsFrom(lines[1].head(), kPasswordStart);
  const QString end = lines[1].last(1);
  if (start.isEmpty() || start.front().isSpace() || end.back().isSpace())
    return {Fault::NoPassword, 2, {}};
  const QDate date = startDateOf(lines[2]);
  if (!date.isValid()) return {Fault::BadStartDate, 3, {}};
  return {Fault::None, 0, date};
}
