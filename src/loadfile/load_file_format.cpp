/*
 * Keeps the one table of load-file formats and answers questions over it: the entry for a format
 * number, how many leading bytes tell formats apart, and which entry a file's first bytes select.
 * decipherLoadFile reads that many bytes once from the descriptor, picks the entry, and hands
 * those bytes with the still-open device to the entry's decipher function, whose output is
 * appended to the main file.
 */
#include "loadfile/load_file_format.h"

#include "loadfile/cipher.h"
#include "loadfile/format2.h"
#include "loadfile/plaintext_file.h"

#include <QFile>

#include <algorithm>
#include <utility>

std::span<const LoadFileFormatEntry> loadFileFormats() {
  // Built on first use: the texts are QStrings.
  static const LoadFileFormatEntry kFormats[] = {
      {LoadFileFormat::Cfb, false, {}, 0, nullptr, decipherFormat1, EncryptAES},
      {LoadFileFormat::Sealed, true,
       QStringLiteral("Загрузочный файл: формат 2, код доступа подходит, файл не изменен."),
       format2::kMagicSize, format2::startsFormat2, format2::decipherFile, format2::packFile},
  };
  return kFormats;
}

const LoadFileFormatEntry* formatEntry(LoadFileFormat format) {
  for (const LoadFileFormatEntry& entry : loadFileFormats())
    if (entry.format == format) return &entry;
  return nullptr;
}

// The largest mark size in the table, so a single read of this many bytes covers every format's
// mark.
qsizetype markBytes() {
  qsizetype most = 0;
  for (const LoadFileFormatEntry& entry : loadFileFormats()) most = std::max(most, entry.markSize);
  return most;
}

// Marked formats are tried in table order and the first match wins; a head no mark claims, even an
// empty one, falls to the first entry, format 1.
const LoadFileFormatEntry& formatOf(QByteArrayView firstBytes) {
  const std::span<const LoadFileFormatEntry> formats = loadFileFormats();
  for (const LoadFileFormatEntry& entry : formats)
    if (entry.hasMark() && entry.marked(firstBytes)) return entry;
  return formats.front();
}

bool namedInTexts(LoadFileFormat format) {
  const LoadFileFormatEntry* entry = formatEntry(format);
  return entry && entry->named;
}

Deciphered decipherLoadFile(const QString& accessCode, int loadFileFd, PlaintextFile& mainFile) {
  QFile in;
  if (loadFileFd < 0 || !in.open(loadFileFd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                 QFileDevice::DontCloseHandle))
    return {};
  // One read: an unmarked file goes on from the bytes read, so that format 1 is read as before
  // from any kind of file, a pipe's included.
  QByteArray head(markBytes(), Qt::Uninitialized);
  const qint64 n = in.read(head.data(), head.size());
  if (n < 0) return {};
  // A file shorter than the mark keeps only the bytes read, and formatOf judges by those.
  head.truncate(n);
  const LoadFileFormatEntry& entry = formatOf(head);
  const FormatDeciphered deciphered = entry.decipher(
      accessCode, std::move(head), in,
      [&mainFile](const char* data, qint64 size) { return mainFile.append(data, size); });
  return {deciphered.outcome, entry.format};
}
