#include "import/section_starts.h"

#include <algorithm>
#include <utility>

SectionStarts::SectionStarts(std::vector<QByteArrayView> markers)
    : mMarkers(std::move(markers)), mFound(mMarkers.size()) {}

SectionStarts::SectionStarts(std::vector<QByteArrayView> markers,
                             std::vector<std::optional<LinePosition>> found)
    : mMarkers(std::move(markers)), mFound(std::move(found)), mSearchedAll(true) {
  mFound.resize(mMarkers.size());
}

bool SectionStarts::seek(LineReader& reader, QByteArrayView marker, QByteArrayView& line) {
  const std::size_t wanted = std::find(mMarkers.begin(), mMarkers.end(), marker) - mMarkers.begin();
  // A marker the search does not know: from the first line, as if there were no index.
  if (wanted == mMarkers.size())
    return reader.startAt({}) && reader.readLineContaining(marker, line);
  if (mFound[wanted]) return reader.startAt(*mFound[wanted]) && reader.readLine(line);
  if (mSearchedAll || !reader.startAt(mSearched)) return false;

  for (;;) {
    std::vector<QByteArrayView> pending;
    for (std::size_t i = 0; i < mMarkers.size(); ++i)
      if (!mFound[i]) pending.push_back(mMarkers[i]);
    if (!reader.readLineContainingAny(pending, line)) {
      if (!reader.error()) mSearchedAll = true;
      return false;
    }
    // The line holds one marker or more; it is the first line for each of them.
    const LinePosition at = reader.lineStart();
    for (std::size_t i = 0; i < mMarkers.size(); ++i)
      if (!mFound[i] && containsMarker(line, mMarkers[i])) mFound[i] = at;
    mSearched = at;
    if (mFound[wanted]) return true;
  }
}
