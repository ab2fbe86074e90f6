#pragma once

#include "loadfile/plaintext_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// Where a line starts: its byte offset in the file and its 1-based number.
struct LinePosition {
  qint64 offset = 0;
  std::int64_t number = 1;
};

// Reads the main file line by line. A line ends at "\n", "\r\n" or "\r" (not part of the line);
// a UTF-8 byte-order mark at the very start is dropped; the end of the file is always seen.
// Lines are handed out as raw bytes; whoever takes them as text checks them (validUtf8).
class LineReader {
 public:
  // A plain file opened by its path when open() is called.
  explicit LineReader(const QString& path);
  // A file already open (a load's unnamed main file); read from its start at every open().
  explicit LineReader(std::shared_ptr<const PlaintextFile> file);

  bool open();  // false when the file cannot be opened
  bool isOpen() const { return mFile && mFile->isOpen(); }

  // The next line as bytes, valid until the next call. False at the end of the file, or on a
  // read error (error() then tells).
  bool readLine(QByteArrayView& line);
  // The next line handed to `piece` in order, a chunk at a time, so that a line of any length
  // costs no more memory than a chunk. False at the end of the file or on a read error.
  bool readLineInPieces(const std::function<void(QByteArrayView)>& piece);
  // Skips to the first of the coming lines that contains `marker` (ASCII, any letter case) and
  // reads it, as readLine would. The same as reading line by line and testing each, but it looks
  // for the marker across whole chunks instead. False when no line holds it (or on a read error).
  bool readLineContaining(QByteArrayView marker, QByteArrayView& line);
  // The same for several markers: skips to the first coming line that holds any of them.
  bool readLineContainingAny(std::span<const QByteArrayView> markers, QByteArrayView& line);

  // Where the line last read starts.
  LinePosition lineStart() const { return mLineStart; }
  // Goes on reading at `at`, a line start this reader reported for the same file, as though every
  // line before it had been read. False on a read error.
  bool startAt(const LinePosition& at);

  bool error() const { return mError; }
  QString errorString() const {
    return mFile ? mFile->errorString() : QStringLiteral("файл не открыт");
  }
  // 1-based number of the line last read; 0 before the first.
  std::int64_t lineNumber() const { return mLineNumber; }

 private:
  bool fill();
  bool prepare();
  void countLineEnds(qsizetype from, qsizetype to);

  QString mPath;
  std::shared_ptr<const PlaintextFile> mFile;
  qint64 mOffset = 0;  // of the next byte to read from the file
  QByteArray mBuffer;
  qsizetype mPos = 0;       // start of the unread bytes in mBuffer
  qint64 mBufferStart = 0;  // the file offset of mBuffer's first byte
  bool mEof = false;
  bool mError = false;
  bool mAtStart = true;
  bool mSkipLf = false;  // the last line ended at "\r": a "\n" that follows belongs to it
  std::int64_t mLineNumber = 0;
  LinePosition mLineStart;
};

// True when `text` is well-formed UTF-8: no stray or missing continuation byte, no overlong form,
// no surrogate, nothing above U+10FFFF.
bool validUtf8(QByteArrayView text);
// True when `line` contains `marker` (ASCII) ignoring the letter case.
bool containsMarker(QByteArrayView line, QByteArrayView marker);
// Where `marker` (ASCII) first occurs in `text` ignoring the letter case; -1 when it does not.
qsizetype findMarker(QByteArrayView text, QByteArrayView marker);
// Where the first of `markers` to occur in `text` begins; -1 when none does.
qsizetype findAnyMarker(QByteArrayView text, std::span<const QByteArrayView> markers);
