#include "loadfile/line_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {
constexpr qsizetype kChunk = 1 << 20;

inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The last line end ("\n" or "\r") in b[from, to); -1 when there is none.
qsizetype lastLineEnd(const char* b, qsizetype from, qsizetype to) {
  for (qsizetype i = to - 1; i >= from; --i)
    if (b[i] == '\n' || b[i] == '\r') return i;
  return -1;
}
}  // namespace

LineReader::LineReader(const QString& path) : mPath(path) {}

LineReader::LineReader(std::shared_ptr<const PlaintextFile> file) : mFile(std::move(file)) {}

bool LineReader::open() {
  mBuffer.clear();
  mPos = 0;
  mOffset = 0;
  mBufferStart = 0;
  mEof = mError = mSkipLf = false;
  mAtStart = true;
  mLineNumber = 0;
  mLineStart = {};
  if (!mPath.isEmpty()) mFile = PlaintextFile::openExisting(mPath);
  return isOpen();
}

bool LineReader::startAt(const LinePosition& at) {
  if (!isOpen() || at.offset < 0) return false;
  mBuffer.clear();
  mPos = 0;
  mBufferStart = mOffset = at.offset;
  mEof = mSkipLf = mError = false;
  // Only the very start of the file can hold a byte-order mark.
  mAtStart = at.offset == 0;
  mLineNumber = at.number - 1;
  return true;
}

// Moves the unread bytes to the front of the buffer and appends the next chunk of the file.
// False when nothing more can be read (end of file or a read error).
bool LineReader::fill() {
  if (mEof || mError) return false;
  if (mPos > 0) {
    mBuffer.remove(0, mPos);
    mBufferStart += mPos;
    mPos = 0;
  }
  const qsizetype old = mBuffer.size();
  mBuffer.resize(old + kChunk);
  const qint64 n = mFile->readAt(mBuffer.data() + old, kChunk, mOffset);
  mBuffer.resize(old + (n > 0 ? n : 0));
  if (n > 0) mOffset += n;
  if (n < 0) {
    mError = true;
    return false;
  }
  if (n == 0) {
    mEof = true;
    return false;
  }
  return true;
}

// Drops a byte-order mark at the start, and the "\n" of a "\r\n" split from its "\r".
// False on a read error.
bool LineReader::prepare() {
  if (!isOpen() || mError) return false;
  if (mAtStart) {
    while (mBuffer.size() - mPos < 3 && fill()) {
    }
    if (mError) return false;
    if (mBuffer.size() - mPos >= 3 &&
        std::memcmp(mBuffer.constData() + mPos, "\xEF\xBB\xBF", 3) == 0)
      mPos += 3;
    mAtStart = false;
  }
  if (mSkipLf) {
    // The previous line ended at "\r"; a "\n" right after it (maybe in the next chunk) is its end.
    if (mPos >= mBuffer.size() && !fill() && mError) return false;
    if (mPos < mBuffer.size() && mBuffer.at(mPos) == '\n') ++mPos;
    mSkipLf = false;
  }
  return true;
}

// Counts the lines that end in mBuffer[from, to], `to` being the last byte of a line end.
void LineReader::countLineEnds(qsizetype from, qsizetype to) {
  const char* b = mBuffer.constData();
  std::int64_t n = 0;
  for (qsizetype i = from; i <= to; ++i) n += (b[i] == '\n');
  // A "\r" ends a line of its own unless a "\n" follows it.
  for (const char* p = b + from;
       (p = static_cast<const char*>(std::memchr(p, '\r', b + to + 1 - p))); ++p)
    n += (p == b + to || p[1] != '\n');
  mLineNumber += n;
}

bool LineReader::readLineContaining(QByteArrayView marker, QByteArrayView& line) {
  return readLineContainingAny(std::span(&marker, 1), line);
}

bool LineReader::readLineContainingAny(std::span<const QByteArrayView> markers,
                                       QByteArrayView& line) {
  if (!prepare()) return false;
  qsizetype plain = 0;  // bytes after mPos already known to hold no line end (a long line)
  for (;;) {
    const char* b = mBuffer.constData();
    const qsizetype size = mBuffer.size();
    // Only whole lines are searched: up to the last line end, or everything at the end of the file.
    const qsizetype lastEnd = lastLineEnd(b, mPos + plain, size);
    const qsizetype searchEnd = mEof ? size : lastEnd + 1;
    if (searchEnd > mPos) {
      const qsizetype hit = findAnyMarker(QByteArrayView(b + mPos, searchEnd - mPos), markers);
      if (hit >= 0) {
        // Back to the start of the line that holds it, then read that line.
        const qsizetype before = lastLineEnd(b, mPos, mPos + hit);
        if (before >= 0) {
          countLineEnds(mPos, before);
          mPos = before + 1;
        }
        return readLine(line);
      }
      if (lastEnd >= mPos) {
        countLineEnds(mPos, lastEnd);
        mPos = lastEnd + 1;
        if (b[lastEnd] == '\r') mSkipLf = true;
      }
    }
    plain = size - mPos;
    if (mEof) {
      // What is left is a last line without the marker.
      if (mPos < size) ++mLineNumber;
      mPos = size;
      return false;
    }
    if (!fill() && mError) return false;
    if (mSkipLf) {
      if (!prepare()) return false;
      plain = 0;
    }
  }
}

bool LineReader::readLine(QByteArrayView& line) {
  if (!prepare()) return false;
  qsizetype scanned = 0;  // bytes after mPos already known to hold no line end
  for (;;) {
    const char* start = mBuffer.constData() + mPos;
    const char* end = mBuffer.constData() + mBuffer.size();
    // memchr is vectorised; a "\r" can only matter before the first "\n".
    const char* from = start + scanned;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', (lf ? lf : end) - from));
    if (const char* q = cr ? cr : lf) {
      line = QByteArrayView(start, q - start);
      mLineStart = {mBufferStart + mPos, mLineNumber + 1};
      mPos += (q - start) + 1;
      mSkipLf = (*q == '\r');
      ++mLineNumber;
      return true;
    }
    scanned = end - start;
    if (!fill()) {
      if (mError || mPos >= mBuffer.size()) return false;
      // The last line has no line end.
      line = QByteArrayView(mBuffer.constData() + mPos, mBuffer.size() - mPos);
      mLineStart = {mBufferStart + mPos, mLineNumber + 1};
      mPos = mBuffer.size();
      ++mLineNumber;
      return true;
    }
  }
}

bool LineReader::readLineInPieces(const std::function<void(QByteArrayView)>& piece) {
  if (!prepare()) return false;
  const LinePosition start{mBufferStart + mPos, mLineNumber + 1};
  bool any = false;  // a line that is all in pieces before the end of the file is still a line
  for (;;) {
    const char* from = mBuffer.constData() + mPos;
    const char* end = mBuffer.constData() + mBuffer.size();
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', (lf ? lf : end) - from));
    if (const char* q = cr ? cr : lf) {
      piece(QByteArrayView(from, q - from));
      mPos += (q - from) + 1;
      mSkipLf = (*q == '\r');
      break;
    }
    if (from < end) {
      piece(QByteArrayView(from, end - from));
      any = true;
    }
    mPos = mBuffer.size();
    if (!fill()) {
      if (mError || !any) return false;
      break;  // the last line has no line end
    }
  }
  mLineStart = start;
  ++mLineNumber;
  return true;
}

bool validUtf8(QByteArrayView text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time: most of a load is ASCII.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // The lead byte tells how many continuation bytes follow and the range of the first of them,
    // which is what rules out overlong forms, surrogates and code points above U+10FFFF.
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p <= more || p[1] < low || p[1] > high) return false;
    for (int k = 2; k <= more; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += more + 1;
  }
  return true;
}

bool containsMarker(QByteArrayView line, QByteArrayView marker) {
  const qsizetype m = marker.size();
  if (m == 0) return true;
  if (line.size() < m) return false;
  const auto* l = reinterpret_cast<const unsigned char*>(line.data());
  const auto* k = reinterpret_cast<const unsigned char*>(marker.data());
  // A coarse filter first: OR-ing 0x20 folds ASCII letters and merges only a few other pairs, so
  // it never rejects a real match; the exact comparison confirms it.
  const unsigned char first = k[0] | 0x20;
  const unsigned char last = k[m - 1] | 0x20;
  const qsizetype stop = line.size() - m;
  // Candidates for the first byte are found with memchr (vectorised), in both letter cases.
  const unsigned char firstLower = lower(k[0]);
  const unsigned char firstUpper =
      (firstLower >= 'a' && firstLower <= 'z') ? firstLower - 32 : firstLower;
  qsizetype nextLower = -1;  // the next position of each case at or after i; stop + 1 for none
  qsizetype nextUpper = -1;
  const auto find = [&](unsigned char c, qsizetype from) -> qsizetype {
    const void* p = std::memchr(l + from, c, stop + 1 - from);
    return p ? static_cast<const unsigned char*>(p) - l : stop + 1;
  };
  for (qsizetype i = 0; i <= stop; ++i) {
    if (nextLower < i) nextLower = find(firstLower, i);
    if (nextUpper < i) nextUpper = firstUpper == firstLower ? nextLower : find(firstUpper, i);
    i = std::min(nextLower, nextUpper);
    if (i > stop) break;
    if ((l[i] | 0x20) != first || (l[i + m - 1] | 0x20) != last) continue;
    qsizetype j = 0;
    while (j < m && lower(l[i + j]) == lower(k[j])) ++j;
    if (j == m) return true;
  }
  return false;
}

qsizetype findMarker(QByteArrayView text, QByteArrayView marker) {
  const qsizetype m = marker.size();
  const qsizetype n = text.size();
  if (m == 0) return 0;
  if (n < m) return -1;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* k = reinterpret_cast<const unsigned char*>(marker.data());
  // Horspool over both letter cases: the byte under the marker's last place tells how far the
  // marker can move on.
  qsizetype shift[256];
  std::fill(std::begin(shift), std::end(shift), m);
  for (qsizetype j = 0; j + 1 < m; ++j) {
    const unsigned char c = lower(k[j]);
    shift[c] = m - 1 - j;
    if (c >= 'a' && c <= 'z') shift[c - 32] = m - 1 - j;
  }
  const unsigned char last = lower(k[m - 1]);
  for (qsizetype i = 0; i <= n - m;) {
    const unsigned char c = t[i + m - 1];
    if (lower(c) == last) {
      qsizetype j = 0;
      while (j + 1 < m && lower(t[i + j]) == lower(k[j])) ++j;
      if (j + 1 == m) return i;
    }
    i += shift[c];
  }
  return -1;
}

qsizetype findAnyMarker(QByteArrayView text, std::span<const QByteArrayView> markers) {
  qsizetype shortest = std::numeric_limits<qsizetype>::max();
  for (const QByteArrayView marker : markers) shortest = std::min(shortest, marker.size());
  if (markers.empty()) return -1;
  if (shortest < 2 || shortest > 255) {
    qsizetype first = -1;
    for (const QByteArrayView marker : markers) {
      // Once one is found, another matters only where it begins before it.
      const qsizetype end =
          first < 0 ? text.size() : std::min(text.size(), first - 1 + marker.size());
      const qsizetype hit = findMarker(text.first(end), marker);
      if (hit >= 0) first = hit;
    }
    return first;
  }
  // All of them in one pass (Wu and Manber): the pair of bytes at the end of a window as long as
  // the shortest marker tells how far the window can move on before any marker could begin in it.
  const qsizetype width = shortest;
  const auto pair = [](unsigned char a, unsigned char b) { return lower(a) << 8 | lower(b); };
  std::vector<unsigned char> shift(1 << 16, static_cast<unsigned char>(width - 1));
  for (const QByteArrayView marker : markers) {
    const auto* k = reinterpret_cast<const unsigned char*>(marker.data());
    for (qsizetype j = 0; j + 1 < width; ++j) {
      unsigned char& s = shift[pair(k[j], k[j + 1])];
      s = std::min<unsigned char>(s, static_cast<unsigned char>(width - 2 - j));
    }
  }
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const qsizetype n = text.size();
  for (qsizetype end = width - 1; end < n;) {
    if (const unsigned char s = shift[pair(t[end - 1], t[end])]) {
      end += s;
      continue;
    }
    const qsizetype start = end - width + 1;
    for (const QByteArrayView marker : markers) {
      const auto* k = reinterpret_cast<const unsigned char*>(marker.data());
      const qsizetype m = marker.size();
      if (start + m > n) continue;
      qsizetype j = 0;
      while (j < m && lower(t[start + j]) == lower(k[j])) ++j;
      if (j == m) return start;
    }
    ++end;
  }
  return -1;
}
