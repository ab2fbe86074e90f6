/*
 * Seals and opens format-2 load files. encipher derives a key with scrypt from a fresh salt, then
 * writes header, AES-256-GCM ciphertext and tag through a QSaveFile, reading the main file in
 * chunks. decipher reads the header back and checks the scrypt parameters against the bounds
 * before deriving anything. It then streams plaintext to the sink and verifies the tag only at the
 * end. Password, key and plaintext buffers are wiped by Cleansed guards as they go out of scope;
 * decipherFile and packFile adapt the two to the table of formats.
 */
#include "loadfile/format2.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace format2 {

namespace {

// Bytes per read and per cipher update, small enough that each update's length fits the int
// OpenSSL takes.
constexpr qint64 kChunk = 1'000'000;
// AES-256 takes a 32-byte key.
constexpr qsizetype kKeySize = 32;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Key bytes and plaintext are overwritten before their memory goes back.
struct Cleansed {
  // A reference, so the guard must be declared after the array it wipes: it is then destroyed, and
  // wipes, before the array frees its memory.
  QByteArray& bytes;
  ~Cleansed() { OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size())); }
};

const unsigned char* bytesOf(QByteArrayView view) {
  return reinterpret_cast<const unsigned char*>(view.data());
}

// Four bytes, most significant first: 00 00 00 08 gives 8.
std::uint32_t readBigEndian(const char* p) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

void appendBigEndian(QByteArray& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(static_cast<char>((value >> shift) & 0xff));
}

struct Header {
  Scrypt scrypt;
  QByteArrayView salt;
  QByteArrayView nonce;
};

// Expects at least kHeaderSize bytes and checks neither magic nor version. The salt and nonce
// views point into `bytes`, which must outlive the Header. With an 8-byte magic, log2N is at 9, r
// at 10, p at 14, salt at 18 and nonce at 34.
Header parseHeader(const QByteArray& bytes) {
  Header header;
  header.scrypt.log2N = static_cast<unsigned char>(bytes[kMagicSize + 1]);
  header.scrypt.r = readBigEndian(bytes.constData() + kMagicSize + 2);
  header.scrypt.p = readBigEndian(bytes.constData() + kMagicSize + 6);
  header.salt = QByteArrayView(bytes).sliced(kMagicSize + 10, kSaltSize);
  header.nonce = QByteArrayView(bytes).sliced(kMagicSize + 10 + kSaltSize, kNonceSize);
  return header;
}

// The same 46 bytes parseHeader reads, with the version always kVersion; they are also the
// additional data the tag covers.
QByteArray makeHeader(const Scrypt& scrypt, QByteArrayView salt, QByteArrayView nonce) {
  QByteArray header(kMagic, kMagicSize);
  header.append(static_cast<char>(kVersion));
  header.append(static_cast<char>(scrypt.log2N));
  appendBigEndian(header, scrypt.r);
  appendBigEndian(header, scrypt.p);
  header.append(salt);
  header.append(nonce);
  return header;
}

// A GCM context keyed for one file, the header already taken in as additional data.
CipherCtx startGcm(QByteArrayView key, QByteArrayView nonce, QByteArrayView header, bool encipher) {
  // The cipher is chosen first, then the nonce's length is set before key and nonce go in, then
  // the header is fed with no output buffer as additional data; any failing step gives a null
  // context.
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int unused = 0;
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encipher) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce), encipher) != 1 ||
      EVP_CipherUpdate(ctx.get(), nullptr, &unused, bytesOf(header),
                       static_cast<int>(header.size())) != 1)
    return nullptr;
  return ctx;
}

// GCM is a stream mode: each piece comes out as long as it went in, in place.
bool transform(EVP_CIPHER_CTX* ctx, char* data, qint64 size) {
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  int written = 0;
  // A short output would put plaintext and ciphertext out of step, so it counts as failure.
  return EVP_CipherUpdate(ctx, bytes, &written, bytes, static_cast<int>(size)) == 1 &&
         written == size;
}

bool readExactly(QIODevice& in, char* data, qint64 size) {
  while (size > 0) {
    // Short reads are retried; 0 (end of file) or -1 (error) before `size` bytes have arrived
    // means failure.
    const qint64 n = in.read(data, size);
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

// OpenSSL's memory limit: 128 r (N + 2) for the work area plus 128 r p for the blocks. For
// kPackScrypt (N 131072, r 8, p 1) that is 134,219,776 + 1,024 = 134,220,800 bytes.
std::uint64_t Scrypt::memoryBytes() const {
  return 128 * std::uint64_t{r} * (n() + 2) + 128 * std::uint64_t{r} * p;
}

bool withinBounds(const Scrypt& scrypt) {
  // The bounds keep every product below 2^64; scrypt itself wants N below 2^(16 r).
  if (scrypt.log2N < 1 || scrypt.log2N > 24 || scrypt.r < 1 || scrypt.p < 1 ||
      scrypt.r > kMostWork || scrypt.p > kMostWork)
    return false;
  // log2N must stay below 16 r; with r = 1 the largest log2N allowed is 15.
  if (static_cast<std::uint64_t>(scrypt.log2N) >= 16 * std::uint64_t{scrypt.r}) return false;
  // For kPackScrypt, 128 · 131072 · 8 is 128 MiB against 256 MiB, and N r p is 1,048,576 against
  // 4,194,304.
  return 128 * scrypt.n() * scrypt.r <= kMostMemoryBytes &&
         scrypt.n() * scrypt.r * scrypt.p <= kMostWork;
}

bool startsFormat2(QByteArrayView firstBytes) {
  return firstBytes.startsWith(QByteArrayView(kMagic, kMagicSize));
}

QByteArray deriveKey(const QString& code, const Scrypt& scrypt, QByteArrayView salt) {
  // The password is the code's UTF-8 bytes as given. Both it and a key from a failed derivation
  // are wiped, so an empty array is the only sign of failure.
  QByteArray password = code.toUtf8();
  const Cleansed cleansePassword{password};
  QByteArray key(kKeySize, Qt::Uninitialized);
  if (EVP_PBE_scrypt(password.constData(), static_cast<size_t>(password.size()), bytesOf(salt),
                     static_cast<size_t>(salt.size()), scrypt.n(), scrypt.r, scrypt.p,
                     scrypt.memoryBytes(), reinterpret_cast<unsigned char*>(key.data()),
                     static_cast<size_t>(key.size())) != 1) {
    OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    return {};
  }
  return key;
}

Outcome decipher(const QString& code, QIODevice& in, qint64 size, const Sink& sink) {
  QByteArray headerBytes(kHeaderSize, Qt::Uninitialized);
  // Everything between the 46-byte header and the 16-byte tag. A 62-byte file has an empty
  // ciphertext and still has its tag checked; anything shorter is refused as not authentic.
  const qint64 cipherSize = size - kHeaderSize - kTagSize;
  // A negative size means the length could not be read.
  if (size < 0) return Outcome::LoadFileUnreadable;
  if (cipherSize < 0 || cipherSize > kLongestMainFile) return Outcome::NotAuthentic;
  if (!readExactly(in, headerBytes.data(), kHeaderSize)) return Outcome::LoadFileUnreadable;
  // The magic and the version byte are checked before any other field is used.
  if (!startsFormat2(headerBytes) ||
      static_cast<unsigned char>(headerBytes[kMagicSize]) != kVersion)
    return Outcome::NotAuthentic;
  const Header header = parseHeader(headerBytes);
  // Refused before scrypt allocates anything.
  if (!withinBounds(header.scrypt)) return Outcome::ScryptRefused;

  QByteArray key = deriveKey(code, header.scrypt, header.salt);
  const Cleansed cleanseKey{key};
  if (key.isEmpty()) return Outcome::KeyNotDerived;
  const CipherCtx ctx = startGcm(key, header.nonce, headerBytes, false);
  if (!ctx) return Outcome::KeyNotDerived;

  // The sink gets plaintext chunk by chunk before the tag is known; any return inside this loop
  // leaves what it received unverified.
  QByteArray chunk(kChunk, Qt::Uninitialized);
  const Cleansed cleanseChunk{chunk};
  for (qint64 left = cipherSize; left > 0;) {
    const qint64 n = std::min(left, kChunk);
    if (!readExactly(in, chunk.data(), n)) return Outcome::LoadFileUnreadable;
    if (!transform(ctx.get(), chunk.data(), n)) return Outcome::KeyNotDerived;
    if (!sink(chunk.constData(), n)) return Outcome::MainFileNotWritten;
    left -= n;
  }
  QByteArray tag(kTagSize, Qt::Uninitialized);
  if (!readExactly(in, tag.data(), kTagSize)) return Outcome::LoadFileUnreadable;
  // A file that grew while it was read is not the one that was measured.
  char extra = 0;
  // Any byte past the tag counts as a changed file, and so does a read error here.
  if (in.read(&extra, 1) != 0) return Outcome::NotAuthentic;
  unsigned char none[kTagSize];  // GCM writes nothing at the end
  int unused = 0;
  // The expected tag is set before the final call, which is where the comparison happens and a
  // mismatch fails.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), none, &unused) != 1)
    return Outcome::NotAuthentic;
  return Outcome::Done;
}

bool encipher(const QString& code, const QString& mainFile, const QString& loadFile,
              const Scrypt& scrypt) {
  // The parameters are checked here too, so the packer writes nothing that decipher would refuse.
  if (!withinBounds(scrypt)) return false;
  QFile in(mainFile);
  // A file longer than GCM allows under one nonce is refused before any key is derived.
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || in.size() > kLongestMainFile)
    return false;
  QByteArray salt(kSaltSize, Qt::Uninitialized);
  QByteArray nonce(kNonceSize, Qt::Uninitialized);
  // A new random salt and nonce for every file sealed.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltSize) != 1 ||
      RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
    return false;
  // Built before the key so the same bytes serve as additional data and as the file's first bytes.
  const QByteArray header = makeHeader(scrypt, salt, nonce);
  QByteArray key = deriveKey(code, scrypt, salt);
  const Cleansed cleanseKey{key};
  if (key.isEmpty()) return false;
  const CipherCtx ctx = startGcm(key, nonce, header, true);
  if (!ctx) return false;

  // Writes go to a temporary that becomes loadFile only on commit, so an existing load file stays
  // as it was on any failure.
  QSaveFile out(loadFile);
  if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size()) return false;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  const Cleansed cleanseChunk{chunk};
  qint64 total = 0;
  for (;;) {
    // 0 ends the loop; a negative result fails it below.
    const qint64 n = in.read(chunk.data(), kChunk);
    if (n == 0) break;
    total += n;
    // The file may have grown since it was measured.
    if (n < 0 || total > kLongestMainFile || !transform(ctx.get(), chunk.data(), n) ||
        out.write(chunk.constData(), n) != n)
      return false;  // QSaveFile drops what it wrote
  }
  QByteArray tag(kTagSize, Qt::Uninitialized);
  unsigned char none[kTagSize];  // GCM writes nothing at the end
  int unused = 0;
  // Finalising yields the tag, which is written last, after the ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), none, &unused) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1 ||
      out.write(tag) != kTagSize)
    return false;
  // commit puts the finished file in place, and its result is the function's.
  return out.commit();
}

// The table's signature, by which format 1 takes over the first bytes; here they are read again.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
FormatDeciphered decipherFile(const QString& code, QByteArray /*head*/, QIODevice& in,
                              const Sink& sink) {
  // decipher expects the stream at the file's start, since the magic is part of the authenticated
  // header.
  if (!in.seek(0)) return {DecryptOutcome::LoadFileUnreadable};
  const QString ofFormat2 = QStringLiteral("Загрузочный файл: формат 2; ");
  // The device's whole length is passed as the file's size.
  switch (decipher(code, in, in.size(), sink)) {
    case Outcome::Done:
      return {DecryptOutcome::Done};
    case Outcome::NotAuthentic:
      return {
          DecryptOutcome::NotAuthentic,
          ofFormat2 + QStringLiteral("код доступа не подходит, или файл поврежден или изменен.")};
    case Outcome::ScryptRefused:
      // The load cannot tell this from a changed file; the check names the bounds.
      return {DecryptOutcome::NotAuthentic,
              ofFormat2 + QStringLiteral("параметры scrypt за пределами допустимого (памяти не "
                                         "более %1 МиБ, N·r·p не более %2): файл поврежден или "
                                         "изменен.")
                              .arg(kMostMemoryBytes >> 20)
                              .arg(kMostWork)};
    // A failed scrypt, a context that would not start, or a failed cipher update all report the
    // key as refused.
    case Outcome::KeyNotDerived:
      return {DecryptOutcome::KeyRefused};
    case Outcome::LoadFileUnreadable:
      return {DecryptOutcome::LoadFileUnreadable};
    case Outcome::MainFileNotWritten:
      // Leaves the switch for the return after it, which also covers any value not named here.
      break;
  }
  return {DecryptOutcome::MainFileNotWritten};
}

bool packFile(const QString& code, const QString& mainFile, const QString& loadFile) {
  // Seals with the default parameters, kPackScrypt.
  return encipher(code, mainFile, loadFile);
}

}  // namespace format2
