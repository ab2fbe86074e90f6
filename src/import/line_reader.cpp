/*
 * Reads a file line by line in 1 MiB chunks. open() resets all state, fill() appends the next
 * chunk after dropping bytes already returned, and readLine() skips a leading UTF-8 byte order
 * mark, then splits at LF, CR or CR LF and counts lines. A byte view from readLine points into the
 * buffer, so it holds only until the next read; the QString form decodes it as UTF-8.
 * containsMarker searches a line for a marker, ignoring case for ASCII letters only.
 */
#include "import/line_reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype kChunk = 1 << 20;

// Only ASCII A to Z change, so bytes of multibyte UTF-8 characters compare as they are.
inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace

LineReader::LineReader(const QString& path) : mFile(path) {}

bool LineReader::open() {
  mBuffer.clear();
  mPos = 0;
  mEof = mError = mSkipLf = false;
  mAtStart = true;
  mLineNumber = 0;
  return mFile.open(QIODevice::ReadOnly);
}

// Appends the next chunk of the file to the unread bytes. False when nothing more can be read.
bool LineReader::fill() {
  if (mEof || mError) return false;
  // Dropping the bytes already returned shifts the buffer, which invalidates any view handed out
  // earlier.
  if (mPos > 0) {
    mBuffer.remove(0, mPos);
    mPos = 0;
  }
  const qsizetype old = mBuffer.size();
  mBuffer.resize(old + kChunk);
  const qint64 n = mFile.read(mBuffer.data() + old, kChunk);
  if (n < 0) {
    mError = true;
    mBuffer.resize(old);
    return false;
  }
  mBuffer.resize(old + n);
  if (n == 0) {
    mEof = true;
    return false;
  }
  return true;
}

bool LineReader::readLine(QByteArrayView& line) {
  if (!mFile.isOpen() || mError) return false;
  if (mAtStart) {
    // Reads until three bytes are available or the file ends; a file shorter than three bytes is
    // never checked for the mark.
    while (mBuffer.size() - mPos < 3 && fill()) {
    }
    if (mError) return false;
    if (mBuffer.size() - mPos >= 3 && std::memcmp(mBuffer.constData() + mPos, "\xEF\xBB\xBF", 3) == 0)
      mPos += 3;
    mAtStart = false;
  }
  qsizetype scanFrom = mPos;
  for (;;) {
    // The previous line ended in CR; an LF right after it belongs to the same break, even when it
    // arrives only with the next chunk.
    if (mSkipLf) {
      if (mPos >= mBuffer.size() && !fill()) {
        if (mError) return false;
      }
      if (mPos < mBuffer.size()) {
        if (mBuffer[mPos] == '\n') ++mPos;
        mSkipLf = false;
        scanFrom = mPos;
      } else {
        mSkipLf = false;
      }
    }
    const char* base = mBuffer.constData();
    const qsizetype size = mBuffer.size();
    const char* p = base + scanFrom;
    const char* end = base + size;
    // Find the first CR or LF.
    const char* hit = nullptr;
    for (const char* q = p; q < end; ++q) {
      if (*q == '\n' || *q == '\r') {
        hit = q;
        break;
      }
    }
    if (hit) {
      const qsizetype start = mPos;
      const qsizetype len = hit - (base + start);
      mPos = (hit - base) + 1;
      // A flag rather than a look ahead, because the LF may not be loaded yet.
      if (*hit == '\r') mSkipLf = true;
      ++mLineNumber;
      line = QByteArrayView(base + start, len);
      return true;
    }
    scanFrom = size;
    // Bytes already searched are not searched again: with mPos 100 and size 500, after fill the
    // unread bytes start at 0 and scanning resumes at 400.
    const qsizetype consumed = mPos;
    if (!fill()) {
      if (mError) return false;
      // End of file: what is left is the last line, if anything is left.
      if (mPos >= mBuffer.size()) return false;
      const qsizetype start = mPos;
      mPos = mBuffer.size();
      ++mLineNumber;
      line = QByteArrayView(mBuffer.constData() + start, mBuffer.size() - start);
      return true;
    }
    // fill() moved the unread bytes to the front of the buffer.
    scanFrom -= consumed;
  }
}

bool LineReader::readLine(QString& line) {
  QByteArrayView bytes;
  if (!readLine(bytes)) return false;
  line = QString::fromUtf8(bytes);
  return true;
}

bool containsMarker(QByteArrayView line, QByteArrayView marker) {
  const qsizetype m = marker.size();
  // An empty marker is found in every line, even an empty one.
  if (m == 0) return true;
  if (line.size() < m) return false;
  const auto* l = reinterpret_cast<const unsigned char*>(line.data());
  const auto* k = reinterpret_cast<const unsigned char*>(marker.data());
  const unsigned char first = lower(k[0]);
  // The last index where the marker still fits: a 10-byte line and a 3-byte marker try starts 0 to
  // 7.
  const qsizetype last = line.size() - m;
  for (qsizetype i = 0; i <= last; ++i) {
    if (lower(l[i]) != first) continue;
    qsizetype j = 1;
    while (j < m && lower(l[i + j]) == lower(k[j])) ++j;
    if (j == m) return true;
  }
  return false;
}
