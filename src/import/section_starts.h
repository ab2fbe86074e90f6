#pragma once

#include "loadfile/line_reader.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

// Where the sections of one main file begin: for each begin marker, the first line of the file that
// holds it. The file is searched for all the markers together and only as far as a module has
// asked, so that over the whole import it is searched once, not once per module from its first
// line.
class SectionStarts {
 public:
  // `markers` (ASCII, any letter case) must outlive this object.
  explicit SectionStarts(std::vector<QByteArrayView> markers);
  // The same when the whole file has been searched already: `found` holds, by marker, the start
  // of the first line that holds it, or nothing when no line does.
  SectionStarts(std::vector<QByteArrayView> markers,
                std::vector<std::optional<LinePosition>> found);

  // Leaves `reader` (open on the main file) just after the first line of the file that holds
  // `marker`, and returns that line: what reader.readLineContaining(marker, line) does on a reader
  // at the start of the file, line numbers included. False when no line holds it (the reader is
  // then left anywhere) or on a read error (reader.error() tells).
  bool seek(LineReader& reader, QByteArrayView marker, QByteArrayView& line);

 private:
  std::vector<QByteArrayView> mMarkers;
  std::vector<std::optional<LinePosition>> mFound;  // by marker
  LinePosition mSearched;     // no line before it holds a marker not found yet
  bool mSearchedAll = false;  // ...and no line at all does
};
