/*
 * Parses a strict YYYY-MM-DD day digit by digit; the QDate constructor yields an invalid date for
 * days the calendar lacks.
 */
#include "loadfile/iso_day.h"

QDate parseIsoDay(QByteArrayView text) {
  // Length and dashes are checked first, so the indexing below stays in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return {};
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8};
  const int lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return {};
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  return QDate(parts[0], parts[1], parts[2]);
}
