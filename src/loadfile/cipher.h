#pragma once

#include "loadfile/load_file_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX
class QIODevice;

// Format-1 load files are AES in CFB mode with 128-bit feedback and a zero initialization vector,
// keyed from the access code. Such a file has no header, padding or trailer: it is as long as its
// plaintext. A load file is format 1 when no later format's mark claims it
// (loadfile/load_file_format.h).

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

// Format 1's entry in the table of formats: deciphers `head`, the bytes already read from the load
// file's start, then the rest of `in`, into `sink`. Without a header or a check value, every key
// gives some bytes: a wrong code shows only in the main file's header.
FormatDeciphered decipherFormat1(const QString& keyText, QByteArray head, QIODevice& in,
                                 const PlainSink& sink);

// Enciphers `mainFile` into `loadFile` (replaced if it exists) with the same key and stream.
// The load file appears only when complete: a failure leaves none behind.
bool EncryptAES(const QString& keyText, const QString& mainFile, const QString& loadFile);
