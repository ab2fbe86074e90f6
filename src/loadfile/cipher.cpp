/*
 * Enciphers and deciphers load files with AES-CFB-128 through OpenSSL's EVP interface. shapeAesKey
 * turns a key text into 16, 24 or 32 bytes, create picks the matching AES variant, and
 * AesCfb::apply carries the stream state across calls, so pumpInto can move a whole file through
 * one reused chunk buffer. EncryptAES and decipherFormat1 both get their cipher from NewAES, which
 * wipes the key bytes once the context holds them.
 */
#include "loadfile/cipher.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace {

// 1,000,000 is a multiple of the 16-byte block, so every chunk but the last starts on a block.
constexpr qint64 kChunk = 1'000'000;
constexpr int kBlock = 16;

enum class PumpResult { Done, ReadFailed, CipherFailed, WriteFailed };

// Runs the whole of `in` through the cipher into `write`, one chunk in memory at a time.
template <typename Write>
PumpResult pumpInto(AesCfb& cipher, QIODevice& in, Write write) {
  // One buffer of kChunk bytes is reused for every read, so memory stays fixed whatever the file's
  // size.
  QByteArray chunk(kChunk, Qt::Uninitialized);
  PumpResult result = PumpResult::Done;
  for (;;) {
    const qint64 n = in.read(chunk.data(), kChunk);
    // A read of zero bytes is the end of the input and ends the loop as Done; a negative count is
    // a read failure.
    if (n <= 0) {
      if (n < 0) result = PumpResult::ReadFailed;
      break;
    }
    if (!cipher.apply(chunk.data(), n)) {
      result = PumpResult::CipherFailed;
      break;
    }
    if (!write(chunk.constData(), n)) {
      result = PumpResult::WriteFailed;
      break;
    }
  }
  // The chunk held plaintext.
  OPENSSL_cleanse(chunk.data(), static_cast<size_t>(chunk.size()));
  return result;
}

PumpResult pump(AesCfb& cipher, QIODevice& in, QIODevice& out) {
  return pumpInto(cipher, in,
                  [&out](const char* data, qint64 n) { return out.write(data, n) == n; });
}

DecryptOutcome outcomeOf(PumpResult result) {
  switch (result) {
    case PumpResult::Done:
      return DecryptOutcome::Done;
    case PumpResult::ReadFailed:
      return DecryptOutcome::LoadFileUnreadable;
    case PumpResult::CipherFailed:
      return DecryptOutcome::KeyRefused;
    case PumpResult::WriteFailed:
      // A write failure leaves the switch and maps to MainFileNotWritten below.
      break;
  }
  return DecryptOutcome::MainFileNotWritten;
}

}  // namespace

QByteArray shapeAesKey(const QString& keyText) {
  QByteArray key = keyText.toUtf8();
  const qsizetype n = key.size();
  if (n > 32) {
    key.truncate(32);
  } else {
    // Example: a 20-byte text gets 4 spaces to reach 24, a 10-byte one gets 6 to reach 16, and a
    // 40-byte one was cut to 32 above.
    const qsizetype target = n > 24 ? 32 : n > 16 ? 24 : 16;
    key.append(target - n, ' ');
  }
  return key;
}

AesCfb::~AesCfb() { EVP_CIPHER_CTX_free(mCtx); }

std::unique_ptr<AesCfb> AesCfb::create(QByteArrayView key, Direction direction, QByteArrayView iv) {
  const EVP_CIPHER* type = nullptr;
  switch (key.size()) {
    case 16:
      type = EVP_aes_128_cfb128();
      break;
    case 24:
      type = EVP_aes_192_cfb128();
      break;
    case 32:
      type = EVP_aes_256_cfb128();
      break;
    default:
      return nullptr;
  }
  static const unsigned char kZeroIv[kBlock] = {};
  if (!iv.isEmpty() && iv.size() != kBlock) return nullptr;
  const auto* ivBytes = iv.isEmpty() ? kZeroIv : reinterpret_cast<const unsigned char*>(iv.data());

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return nullptr;
  // The context belongs to the AesCfb from here on, so the early return after a failed init frees
  // it through the destructor.
  std::unique_ptr<AesCfb> cipher(new AesCfb(ctx));
  const int enc = direction == Direction::Encipher ? 1 : 0;
  if (EVP_CipherInit_ex(ctx, type, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        ivBytes, enc) != 1)
    return nullptr;
  return cipher;
}

bool AesCfb::apply(char* data, qint64 size) {
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  while (size > 0) {
    // EVP counts in int; CFB is a stream mode, so in-place output is allowed.
    const int piece = static_cast<int>(std::min<qint64>(size, INT_MAX - kBlock));
    int written = 0;
    if (EVP_CipherUpdate(mCtx, bytes, &written, bytes, piece) != 1 || written != piece)
      return false;
    bytes += piece;
    size -= piece;
  }
  return true;
}

std::unique_ptr<AesCfb> NewAES(const QString& keyText, AesCfb::Direction direction) {
  QByteArray key = shapeAesKey(keyText);
  auto cipher = AesCfb::create(key, direction);
  // The context holds its own schedule; the key bytes need not stay in memory.
  OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
  return cipher;
}

bool EncryptAES(const QString& keyText, const QString& mainFile, const QString& loadFile) {
  const auto cipher = NewAES(keyText, AesCfb::Direction::Encipher);
  if (!cipher) return false;
  QFile in(mainFile);
  // Unbuffered: the reads already come in large chunks.
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  QSaveFile out(loadFile);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (pump(*cipher, in, out) != PumpResult::Done) {
    // Discards the unfinished temporary file, so no partial load file replaces an existing one.
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

FormatDeciphered decipherFormat1(const QString& keyText, QByteArray head, QIODevice& in,
                                 const PlainSink& sink) {
  const auto cipher = NewAES(keyText);
  if (!cipher) return {DecryptOutcome::KeyRefused};
  // The head goes through the cipher first, so the stream position is right where pumpInto
  // continues with the rest of `in`.
  const bool deciphered = cipher->apply(head);
  const bool written = deciphered && sink(head.constData(), head.size());
  OPENSSL_cleanse(head.data(), static_cast<size_t>(head.size()));
  if (!deciphered) return {DecryptOutcome::KeyRefused};
  if (!written) return {DecryptOutcome::MainFileNotWritten};
  return {outcomeOf(pumpInto(*cipher, in, sink))};
}
