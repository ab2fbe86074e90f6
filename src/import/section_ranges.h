#pragma once

#include "import/section_reader.h"
#include "import/sections.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace sections {

// Where each section of a main file begins and ends, as its module reads it: from the first line
// of the file that holds its begin marker to the first line after it that holds its end marker
// (the fund list and share prices: or that begin line itself).
struct Ranges {
  std::array<std::optional<LinePosition>, kCount> begin;
  std::array<std::int64_t, kCount> end{};  // 0: not begun, or never closed
};
// One pass over the file from its first line; reading fails as the reader's modules fail.
Ranges findRanges(SectionReader& reader);

// A section that begins strictly between another's begin and end lines: the module of the outer
// one would read the inner one's lines, and the inner one's module would start in the outer one's
// data. A section that begins on the line ending another (the career block and the tree view) or
// on the same line as another does not count.
struct Overlap {
  std::int64_t line;  // where the inner section begins
  QString message;
};
// The first such section in the file, if any.
std::optional<Overlap> firstOverlap(const Ranges& ranges);

}  // namespace sections
