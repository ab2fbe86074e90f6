#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <span>
#include <utility>

class PlaintextFile;
class QIODevice;

// The load file's formats, each one entry of one table: how it is told by its first bytes, how it
// is deciphered and enciphered, and what the texts say of it. The load, marvolt-pack and its check
// know formats only through this table, so a new format is a unit of its own plus its entry here.

// A format by the number the README gives it. A value holds any number: 1 and 2 have names because
// the load's code and its tests name them, a later format is just LoadFileFormat{3}, and so on.
enum class LoadFileFormat : int { Unknown = 0, Cfb = 1, Sealed = 2 };

// How a whole-file decipherment ended.
enum class DecryptOutcome {
  Done,
  KeyRefused,
  LoadFileUnreadable,  // cannot be opened, or a read failed midway
  MainFileNotWritten,  // cannot be created (it must not exist), or a write failed midway
  NotAuthentic,        // a sealed format: a wrong code, or a damaged or changed file
};

struct Deciphered {
  DecryptOutcome outcome = DecryptOutcome::LoadFileUnreadable;
  LoadFileFormat format = LoadFileFormat::Unknown;  // known once the first bytes were read
};

// Receives a deciphered main file piece by piece; false stops the decipherment.
using PlainSink = std::function<bool(const char* data, qint64 size)>;

// One format's decipherment as its check reports it.
struct FormatDeciphered {
  // Not explicit: most outcomes are nothing but the outcome.
  FormatDeciphered(DecryptOutcome outcome, QString refusal = {})
      : outcome(outcome), refusal(std::move(refusal)) {}

  DecryptOutcome outcome;
  // With NotAuthentic: the check's whole line on why the file was refused.
  QString refusal;
};

struct LoadFileFormatEntry {
  LoadFileFormat format;
  // Whether the texts name it. Format 1's texts stay as its users have always known them.
  bool named;
  // The check's line on a file of this format that was deciphered and accepted; empty where the
  // format is not named.
  QString accepted;
  // Its mark: how many first bytes tell it, and whether they do. A format without a mark (format
  // 1, with no header at all) is whatever file no other format's mark claims.
  qsizetype markSize;
  bool (*marked)(QByteArrayView firstBytes);
  // Deciphers the file open as `in` into `sink`. `head` is what was already read from its start
  // (possibly nothing); `in` stands just after it. Only Done makes what the sink got usable.
  FormatDeciphered (*decipher)(const QString& code, QByteArray head, QIODevice& in,
                               const PlainSink& sink);
  // Makes `loadFile` (replaced if it exists) from `mainFile` as the packer does; the load file
  // appears only when complete.
  bool (*encipher)(const QString& code, const QString& mainFile, const QString& loadFile);

  int number() const { return static_cast<int>(format); }
  bool hasMark() const { return markSize > 0; }
};

// Every format, by number from 1 up.
std::span<const LoadFileFormatEntry> loadFileFormats();
// The entry of `format`; nothing for Unknown or a number no format has.
const LoadFileFormatEntry* formatEntry(LoadFileFormat format);
// How many first bytes tell every format apart.
qsizetype markBytes();
// The format a load file's first bytes show: the one whose mark they carry, else format 1.
const LoadFileFormatEntry& formatOf(QByteArrayView firstBytes);
// Whether the texts name `format` (an unknown one they do not).
bool namedInTexts(LoadFileFormat format);

// Deciphers the load file open as `loadFileFd` (left open, read from its start) into the open,
// empty `mainFile`, in the format its first bytes show. The main file is complete (and, for a
// sealed format, authentic) only with Done; otherwise what was written must be thrown away unread.
Deciphered decipherLoadFile(const QString& accessCode, int loadFileFd, PlaintextFile& mainFile);
