#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

// The data lines of the fund list and share price sections: fields separated by ";;", no quoting.
namespace data_line {

// The first three fields of `line`, split at every ";;" from the left. Fields after the third are
// not looked at. Returns how many of the three the line has.
int splitFields(QByteArrayView line, QByteArrayView (&fields)[3]);

// A decimal integer: optional white space around it, an optional sign, digits ("007" is 7).
std::optional<std::int64_t> toInt64(QByteArrayView field);
// A finite decimal number: optional white space around it, an optional sign, digits with "." or
// "," before the fraction, an optional exponent.
std::optional<double> toPrice(QByteArrayView field);
// A real calendar day written YYYY-MM-DD, optional white space around it; invalid QDate otherwise.
QDate toDay(QByteArrayView field);

}  // namespace data_line
