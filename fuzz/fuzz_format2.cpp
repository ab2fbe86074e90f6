// Format 2's header and tag check. Two ways in, told by the input's first byte:
//  - as it is: the rest of the input is the load file. Whatever its header says, the check ends
//    without harm; parameters beyond the documented bounds are refused from the header alone; and
//    a file is accepted only when OpenSSL, in one call over the whole file, finds its tag right.
//  - sealed: the input names cheap scrypt parameters, a salt, a nonce, the code to seal with and
//    the one to open with, the main file and changes to make. The file is sealed here with
//    OpenSSL, changed as told, and must be accepted exactly when it is unchanged and the codes
//    are the same, giving back exactly the main file.
// Parameters within the bounds but costly (a real key derivation takes a second) are skipped:
// random input would spend the whole run in scrypt and find nothing there.
#include "loadfile/format2.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

__extension__ typedef unsigned __int128 Wide;

// The header's layout, as the README documents it, read here on its own.
constexpr qsizetype kHeader = 46;
constexpr qsizetype kTag = 16;
constexpr std::uint64_t kCheapWork = 1 << 12;

const QString kCodes[] = {
    QStringLiteral("AB12CD"),
    QStringLiteral("ab12cd"),  // letter case counts
    QStringLiteral("ЖК12ЯЮ"),
    QString(),
};

std::uint32_t bigEndian(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

struct Params {
  unsigned log2N;
  std::uint64_t r;
  std::uint64_t p;
};

Params paramsOf(const QByteArray& file) {
  return {static_cast<unsigned char>(file[9]), bigEndian(file.constData() + 10),
          bigEndian(file.constData() + 14)};
}

// The bounds the README gives, counted in 128 bits so that nothing wraps.
bool withinDocumentedBounds(const Params& s) {
  if (s.log2N < 1 || s.log2N > 40 || s.r < 1 || s.p < 1) return false;
  const Wide n = Wide{1} << s.log2N;
  return s.log2N < 16 * s.r && 128 * n * s.r <= Wide{256} << 20 && n * s.r * s.p <= Wide{4} << 20;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray key(const QString& code, const QByteArray& file) {
  const Params s = paramsOf(file);
  const QByteArray password = code.toUtf8();
  QByteArray out(32, '\0');
  if (EVP_PBE_scrypt(password.constData(), static_cast<size_t>(password.size()),
                     reinterpret_cast<const unsigned char*>(file.constData() + 18), 16,
                     std::uint64_t{1} << s.log2N, s.r, s.p, 0,
                     reinterpret_cast<unsigned char*>(out.data()), 32) != 1)
    abort();  // only ever asked for cheap parameters
  return out;
}

// AES-256-GCM over the whole ciphertext in one call: the plaintext when the tag matches.
bool gcm(bool seal, const QByteArray& k, const QByteArray& header, const QByteArray& in,
         QByteArray& out, QByteArray& tag) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto u = [](const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
  };
  int n = 0;
  out = QByteArray(in.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, seal) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, u(k), u(header) + 34, seal) != 1 ||
      EVP_CipherUpdate(ctx.get(), nullptr, &n, u(header), static_cast<int>(header.size())) != 1 ||
      EVP_CipherUpdate(ctx.get(), o, &n, u(in), static_cast<int>(in.size())) != 1)
    abort();
  if (seal) {
    tag = QByteArray(kTag, '\0');
    return EVP_CipherFinal_ex(ctx.get(), o, &n) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, tag.data()) == 1;
  }
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) == 1 &&
         EVP_CipherFinal_ex(ctx.get(), o, &n) == 1;
}

// What the check says of `file`, and what it deciphered.
format2::Outcome check(const QString& code, QByteArray file, QByteArray& plain) {
  QBuffer in(&file);
  in.open(QIODevice::ReadOnly);
  plain.clear();
  return format2::decipher(code, in, file.size(), [&plain](const char* data, qint64 size) {
    plain.append(data, size);
    return true;
  });
}

// Whether the check may be run on `file` without a costly key derivation.
bool cheap(const QByteArray& file) {
  if (file.size() < kHeader || !format2::startsFormat2(file)) return true;
  const Params s = paramsOf(file);
  return !withinDocumentedBounds(s) || (std::uint64_t{1} << s.log2N) * s.r * s.p <= kCheapWork;
}

void asItIs(const QByteArray& file) {
  if (!cheap(file)) return;
  QByteArray plain;
  const format2::Outcome outcome = check(kCodes[0], file, plain);
  if (file.size() >= kHeader + kTag && format2::startsFormat2(file) && file[8] == 2 &&
      !withinDocumentedBounds(paramsOf(file)) && outcome != format2::Outcome::ScryptRefused)
    abort();
  if (outcome != format2::Outcome::Done) return;
  if (file.size() < kHeader + kTag || !format2::startsFormat2(file) || file[8] != 2) abort();
  QByteArray tag = file.right(kTag);
  QByteArray reference;
  if (!gcm(false, key(kCodes[0], file), file.left(kHeader),
           file.sliced(kHeader, file.size() - kHeader - kTag), reference, tag))
    abort();  // accepted, though the tag does not verify
  if (reference != plain) abort();
}

void sealed(const QByteArray& input) {
  if (input.size() < 4 + 16 + 12 + 1) return;
  const auto byte = [&input](qsizetype i) { return static_cast<unsigned char>(input[i]); };
  const std::uint32_t log2N = 1 + byte(0) % 6, r = 1 + byte(1) % 2;
  const QString& sealCode = kCodes[byte(2) % 4];
  const QString& openCode = kCodes[byte(3) % 4];
  QByteArray header(format2::kMagic, format2::kMagicSize);
  header.append(char{2}).append(static_cast<char>(log2N));
  for (std::uint32_t v : {r, std::uint32_t{1}})
    for (int shift = 24; shift >= 0; shift -= 8) header.append(static_cast<char>(v >> shift));
  header.append(input.sliced(4, 28));  // salt and nonce
  const int changes = byte(32) % 4;
  qsizetype at = 33 + 4 * changes;
  if (input.size() < at) return;
  const QByteArray main = input.sliced(at);

  QByteArray cipher, tag;
  if (!gcm(true, key(sealCode, header), header, main, cipher, tag)) abort();
  const QByteArray original = header + cipher + tag;
  QByteArray file = original;
  for (int c = 0; c < changes; ++c) {
    const qsizetype change = 33 + 4 * c;
    const qsizetype pos = ((byte(change + 1) << 8) | byte(change + 2)) % (file.size() + 1);
    const char value = static_cast<char>(byte(change + 3));
    switch (byte(change) % 3) {
      case 0:
        if (pos < file.size()) file[pos] = static_cast<char>(file[pos] ^ value);
        break;
      case 1:
        file.truncate(pos);
        break;
      default:
        file.insert(pos, value);
        break;
    }
  }
  if (!cheap(file)) return;
  QByteArray plain;
  const bool accepted = check(openCode, file, plain) == format2::Outcome::Done;
  if (accepted != (file == original && sealCode == openCode)) abort();
  if (accepted && plain != main) abort();
}

}  // namespace

// Every target has one, so that the replay of kept inputs can call it: this one needs nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  if (data[0] & 1) {
    sealed(rest);
  } else {
    asItIs(rest);
  }
  return 0;
}
