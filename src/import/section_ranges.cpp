#include "import/section_ranges.h"

#include <vector>

namespace sections {

Ranges findRanges(SectionReader& reader) {
  Ranges r;
  // The fund list and share prices are closed on their begin line when it holds the end marker.
  const auto closesOnBegin = [](int i) { return kAll[i].kind != Kind::SqlBlock; };
  for (;;) {
    // Only what can still change the ranges: begin markers not met, end markers of open sections.
    std::vector<QByteArrayView> wanted;
    for (int i = 0; i < kCount; ++i) {
      if (!r.begin[i])
        wanted.emplace_back(kAll[i].begin);
      else if (r.end[i] == 0)
        wanted.emplace_back(kAll[i].end);
    }
    QByteArrayView line;
    if (wanted.empty() || !reader.seekAny(wanted, line)) return r;
    const std::int64_t at = reader.lineNumber();
    // Sections already open end here before any begins here, so that a line can close one section
    // and open another.
    for (int i = 0; i < kCount; ++i)
      if (r.begin[i] && r.end[i] == 0 && containsMarker(line, QByteArrayView(kAll[i].end)))
        r.end[i] = at;
    for (int i = 0; i < kCount; ++i) {
      if (r.begin[i] || !containsMarker(line, QByteArrayView(kAll[i].begin))) continue;
      r.begin[i] = reader.lineStart();
      if (closesOnBegin(i) && containsMarker(line, QByteArrayView(kAll[i].end))) r.end[i] = at;
    }
  }
}

std::optional<Overlap> firstOverlap(const Ranges& ranges) {
  std::optional<Overlap> first;
  for (int inner = 0; inner < kCount; ++inner) {
    if (!ranges.begin[inner]) continue;
    const std::int64_t line = ranges.begin[inner]->number;
    if (first && first->line <= line) continue;
    // Of the sections around it, the one that begins first.
    int outer = -1;
    for (int i = 0; i < kCount; ++i) {
      if (i == inner || !ranges.begin[i] || ranges.end[i] == 0) continue;
      const std::int64_t from = ranges.begin[i]->number;
      if (from < line && line < ranges.end[i] && (outer < 0 || from < ranges.begin[outer]->number))
        outer = i;
    }
    if (outer < 0) continue;
    first = Overlap{
        line,
        QStringLiteral("Файл загрузки поврежден: раздел \"%1\" начинается в строке %2, внутри "
                       "раздела \"%3\" (строки %4–%5).")
            .arg(kAll[inner].module.section, QString::number(line), kAll[outer].module.section,
                 QString::number(ranges.begin[outer]->number), QString::number(ranges.end[outer]))};
  }
  return first;
}

}  // namespace sections
