#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX
class PlaintextFile;

// Format-1 load files are AES in CFB mode with 128-bit feedback and a zero initialization vector,
// keyed from the access code. Such a file has no header, padding or trailer: it is as long as its
// plaintext. Format 2 (loadfile/format2.h) is told apart by its first bytes.

// The key bytes for a key text: its UTF-8 bytes cut to the first 32, or padded with spaces to 16,
// 24 or 32 bytes (AES-128, -192, -256). The cut counts bytes and may split a character.
QByteArray shapeAesKey(const QString& keyText);

// One keyed AES-CFB-128 stream. Buffers are transformed in place; the feedback register and the
// position inside the current block carry over from call to call, so a stream cut into pieces of
// any length gives the same bytes as the whole stream in one call.
class AesCfb {
 public:
  enum class Direction { Decipher, Encipher };

  // `key` must be 16, 24 or 32 bytes; `iv` 16 bytes, or empty for sixteen zero bytes.
  // Nothing when the cipher refuses the key.
  static std::unique_ptr<AesCfb> create(QByteArrayView key, Direction direction,
                                        QByteArrayView iv = {});
  ~AesCfb();
  AesCfb(const AesCfb&) = delete;
  AesCfb& operator=(const AesCfb&) = delete;

  // Deciphers or enciphers the next `size` bytes of the stream in place.
  bool apply(char* data, qint64 size);
  bool apply(QByteArray& data) { return apply(data.data(), data.size()); }

 private:
  explicit AesCfb(evp_cipher_ctx_st* ctx) : mCtx(ctx) {}
  evp_cipher_ctx_st* mCtx;
};

// A cipher keyed from `keyText` (see shapeAesKey), at the start of a zero-IV stream. Nothing when
// the cipher refuses the key.
std::unique_ptr<AesCfb> NewAES(const QString& keyText,
                               AesCfb::Direction direction = AesCfb::Direction::Decipher);

// How a whole-file decipherment ended.
enum class DecryptOutcome {
  Done,
  KeyRefused,
  LoadFileUnreadable,  // cannot be opened, or a read failed midway
  MainFileNotWritten,  // cannot be created (it must not exist), or a write failed midway
  NotAuthentic,        // format 2: a wrong code, or a damaged or changed file
};

// The load file's format, by the number the README gives it: 1 is AES-CFB above, 2 is the sealed
// form of loadfile/format2.h.
enum class LoadFileFormat { Unknown = 0, Cfb = 1, Sealed = 2 };

struct Deciphered {
  DecryptOutcome outcome = DecryptOutcome::LoadFileUnreadable;
  LoadFileFormat format = LoadFileFormat::Unknown;  // known once the first bytes were read
};

// Deciphers the load file open as `loadFileFd` (left open, read from its start) into the open,
// empty `mainFile`, in the format its first bytes show. A format-2 file's main file is complete
// and authentic only with Done; otherwise what was written must be thrown away unread.
Deciphered decipherLoadFile(const QString& accessCode, int loadFileFd, PlaintextFile& mainFile);

// Enciphers `mainFile` into `loadFile` (replaced if it exists) with the same key and stream.
// The load file appears only when complete: a failure leaves none behind.
bool EncryptAES(const QString& keyText, const QString& mainFile, const QString& loadFile);
