/*
 * Splits the fund list and share price data lines into up to three ";;"-separated fields and turns
 * a field into an integer, a finite price or a calendar day. Each conversion trims white space
 * around the field and gives an empty optional or an invalid date instead of throwing.
 */
#include "import/data_line.h"

#include "loadfile/iso_day.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace data_line {

namespace {

// Drops a leading "+" that stands before a digit or a decimal point (from_chars takes no "+").
QByteArrayView dropPlus(QByteArrayView text) {
  // Only a "+" before a digit or point is dropped: "+-5", "++5" and a lone "+" keep it, so
  // from_chars fails on them.
  if (text.size() >= 2 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    return text.sliced(1);
  return text;
}

int digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

}  // namespace

int splitFields(QByteArrayView line, QByteArrayView (&fields)[3]) {
  int count = 0;
  qsizetype from = 0;
  while (count < 3) {
    // "1;;A;;B;;C" gives "1", "A" and "B", and "C" is never looked at. A line without ";;" gives
    // one field.
    const qsizetype at = line.indexOf(QByteArrayView(";;", 2), from);
    if (at < 0) {
      fields[count++] = line.sliced(from);
      break;
    }
    fields[count++] = line.sliced(from, at - from);
    from = at + 2;
  }
  return count;
}

std::optional<std::int64_t> toInt64(QByteArrayView field) {
  const QByteArrayView text = dropPlus(field.trimmed());
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // ptr != end rejects trailing text such as "12a".
  if (text.isEmpty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> toPrice(QByteArrayView field) {
  const QByteArrayView text = dropPlus(field.trimmed());
  // The 64-byte limit keeps the text inside the buffer.
  if (text.isEmpty() || text.size() > 64) return std::nullopt;
  char buffer[65];
  std::memcpy(buffer, text.data(), text.size());
  bool separator = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char& c = buffer[i];
    // "12,5" reads as 12.5. A second separator of either kind, as in "1,2.3", fails.
    if (c == ',') c = '.';
    if (c == '.') {
      if (separator) return std::nullopt;
      separator = true;
    } else if (!(digit(c) >= 0 || c == '-' || c == 'e' || c == 'E')) {
      // Rules out "inf", "nan" and hexadecimal forms, which from_chars would take.
      return std::nullopt;
    }
  }
  double value = 0;
  const char* end = buffer + text.size();
  const auto [ptr, ec] = std::from_chars(buffer, end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

QDate toDay(QByteArrayView field) { return parseIsoDay(field.trimmed()); }

}  // namespace data_line
