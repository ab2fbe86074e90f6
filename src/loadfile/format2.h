#pragma once

#include "loadfile/load_file_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

class QIODevice;

// Format 2 of the load file: the main file sealed with AES-256-GCM under a key that scrypt derives
// from the access code, so that a guess costs time and memory and a changed byte is seen. Byte by
// byte (integers big-endian):
//   0   8  magic "MVLOAD\r\n" (4D 56 4C 4F 41 44 0D 0A)
//   8   1  version, 2
//   9   1  log2 of scrypt's N
//   10  4  scrypt's r
//   14  4  scrypt's p
//   18  16 salt
//   34  12 nonce
//   46  …  ciphertext, as long as the main file
//   end 16 tag, over bytes 0 to 45 (additional data) and the ciphertext
namespace format2 {

inline constexpr char kMagic[] = "MVLOAD\r\n";
inline constexpr qsizetype kMagicSize = 8;
inline constexpr unsigned char kVersion = 2;
inline constexpr qsizetype kSaltSize = 16;
inline constexpr qsizetype kNonceSize = 12;
inline constexpr qsizetype kHeaderSize = kMagicSize + 1 + 1 + 4 + 4 + kSaltSize + kNonceSize;
inline constexpr qsizetype kTagSize = 16;

struct Scrypt {
  int log2N = 0;
  std::uint32_t r = 0;
  std::uint32_t p = 0;

  std::uint64_t n() const { return std::uint64_t{1} << log2N; }
  // What scrypt holds in memory for them, as OpenSSL counts it (a little over 128 r N).
  std::uint64_t memoryBytes() const;
};

// What the packer writes: one guess takes about a third of a second and 128 MiB on the machine
// the benchmark ran on.
inline constexpr Scrypt kPackScrypt{17, 8, 1};
// The most a file may ask for: twice the packer's memory (128 r N bytes) and four times its work
// (N r p). Above that a file is refused before anything is allocated, so a forged one cannot make
// us take gigabytes or spend minutes.
inline constexpr std::uint64_t kMostMemoryBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMostWork = std::uint64_t{4} << 20;
bool withinBounds(const Scrypt& scrypt);

// GCM's own limit for one nonce: 2^39 - 256 bits.
inline constexpr std::int64_t kLongestMainFile = (std::int64_t{1} << 36) - 32;

// Whether a load file's first bytes are format 2's magic.
bool startsFormat2(QByteArrayView firstBytes);

// The 32-byte key for `code` (trimmed, as typed) with these parameters; empty when scrypt fails
// (out of memory).
QByteArray deriveKey(const QString& code, const Scrypt& scrypt, QByteArrayView salt);

enum class Outcome {
  Done,
  NotAuthentic,   // a wrong code, or a file changed or cut short: the tag does not match
  ScryptRefused,  // the parameters are beyond the bounds, or not scrypt's at all
  KeyNotDerived,  // scrypt failed
  LoadFileUnreadable,
  MainFileNotWritten,
};

// Receives the deciphered main file piece by piece; false stops with MainFileNotWritten.
using Sink = PlainSink;

// Deciphers the format-2 file open as `in` (at its start, of `size` bytes) into `sink`. The tag is
// known to match only when Done is returned: until then what the sink got must not be used.
Outcome decipher(const QString& code, QIODevice& in, qint64 size, const Sink& sink);

// Seals `mainFile` into `loadFile` (replaced if it exists) with a fresh salt and nonce. The load
// file appears only when complete.
bool encipher(const QString& code, const QString& mainFile, const QString& loadFile,
              const Scrypt& scrypt = kPackScrypt);

// Its entry in the table of formats. decipherFile reads the file from its start again (the mark in
// `head` is part of the authenticated header) and says why a file was refused, in the check's
// words; packFile seals with the packer's parameters.
FormatDeciphered decipherFile(const QString& code, QByteArray head, QIODevice& in,
                              const Sink& sink);
bool packFile(const QString& code, const QString& mainFile, const QString& loadFile);

}  // namespace format2
