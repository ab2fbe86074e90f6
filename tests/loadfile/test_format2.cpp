/*
 * Tests format2's sealed load files: scrypt key derivation against known vectors, the bounds on
 * the scrypt parameters a file may ask for, and encipher and decipher used as a pair. The
 * Format2File fixture works in a temporary directory: seal writes plain bytes to main.sql and
 * enciphers them into load.sql with kTestScrypt, and open writes any bytes to other.sql and
 * deciphers them, collecting what the sink receives. The tests find the sealed layout by fixed
 * offsets. The mark takes bytes 0 to 7, the version byte 8 and log2 N byte 9. r and p are
 * big-endian 32-bit values at 10 to 17, then come a 16-byte salt at 18, a 12-byte nonce at 34,
 * ciphertext from 46 and a 16-byte tag at the end.
 */
#include "loadfile/format2.h"

#include "loadfile/cipher_test_util.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// Cheap enough for a test; the reading side takes whatever the file says.
constexpr format2::Scrypt kTestScrypt{10, 8, 1};
// The code every seal uses; the wrong-code cases differ from it in the last letter or only in
// letter case, and decipher must refuse both.
const QString kCode = QStringLiteral("AB12CD");

// One known-answer vector: the code, salt and scrypt parameters as {log2 N, r, p}, and the
// expected key as lowercase hex to compare with deriveKey's output through toHex.
struct KdfCase {
  const char* name;
  QString code;
  QByteArray salt;
  format2::Scrypt scrypt;
  const char* key;
};

// RFC 7914's third vector (its first 32 bytes: a shorter key is a prefix of the longer one), and a
// Cyrillic code as `openssl kdf` derives it from the code's UTF-8 bytes.
TEST(Format2Key, ScryptOfTheCodesUtf8Bytes) {
  // {14, 8, 1} is N = 16384, r = 8, p = 1; each expected key is 64 hex digits, so deriveKey must
  // give exactly 32 bytes.
  const KdfCase cases[] = {
      {"RFC 7914",
       QStringLiteral("pleaseletmein"),
       "SodiumChloride",
       {14, 8, 1},
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"},
      {"Cyrillic",
       QStringLiteral("Код7ж"),
       QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"),
       {10, 8, 1},
       "077320047e49aa950eecf0bee9a0a80e03ae295de0472e0be65e8db5e44772e3"},
  };
  for (const KdfCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format2::deriveKey(c.code, c.scrypt, c.salt).toHex(), QByteArray(c.key));
  }
}

// `within` is what withinBounds must answer for `scrypt`.
struct BoundsCase {
  const char* name;
  format2::Scrypt scrypt;
  bool within;
};

TEST(Format2Bounds, FilesMayAskForUpToTwiceThePackersMemoryAndFourTimesItsWork) {
  // Memory is 128·r·N bytes, so {18, 8, 1} takes 128·8·2^18 = 256 MiB and passes, and {19, 8, 1}
  // doubles that and fails. Work grows with N·r·p, so {17, 8, 4} passes and {17, 8, 5} does not.
  // The last pair is scrypt's own rule N < 2^(16r): with r = 1, log2 N of 15 passes and 16 does
  // not. A zero r or p and log2 N of 0 or 64 are refused as well.
  const BoundsCase cases[] = {
      {"the packer's", format2::kPackScrypt, true},
      {"256 MiB", {18, 8, 1}, true},
      {"512 MiB", {19, 8, 1}, false},
      {"four times the work in p", {17, 8, 4}, true},
      {"five times the work", {17, 8, 5}, false},
      {"a terabyte", {30, 8, 1}, false},
      {"N of 2^64", {64, 1, 1}, false},
      {"N of 1", {0, 8, 1}, false},
      {"r of 0", {10, 0, 1}, false},
      {"p of 0", {10, 8, 0}, false},
      {"huge r", {1, 0xffffffff, 1}, false},
      {"huge p", {1, 1, 0xffffffff}, false},
      {"N not below 2^(16 r)", {16, 1, 1}, false},
      {"N just below 2^(16 r)", {15, 1, 1}, true},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format2::withinBounds(c.scrypt), c.within);
  }
}

// Each test gets its own temporary directory; SetUp stops the test if it could not be made, since
// every path below lies in it.
class Format2File : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // Seals `plain` into load.sql with the test's cheap parameters.
  void seal(const QByteArray& plain) {
    writeAll(path("main.sql"), plain);
    // Each call writes main.sql again and enciphers it into load.sql, so a test that seals twice
    // must read load.sql between the calls.
    ASSERT_TRUE(format2::encipher(kCode, path("main.sql"), path("load.sql"), kTestScrypt));
  }

  // Deciphers `bytes` as a load file; `plain` gets what the sink was given.
  format2::Outcome open(const QByteArray& bytes, const QString& code, QByteArray* plain = nullptr) {
    writeAll(path("other.sql"), bytes);
    QFile in(path("other.sql"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray out;
    // The whole file's size is passed as the length; the sink appends every piece it is handed and
    // returns true each time.
    const auto outcome = format2::decipher(code, in, in.size(), [&out](const char* d, qint64 n) {
      out.append(d, n);
      return true;
    });
    // Filled only when asked for, and filled even when the outcome is not Done, with whatever
    // reached the sink.
    if (plain) *plain = out;
    return outcome;
  }

  QTemporaryDir dir;
};

TEST_F(Format2File, RoundTripsAndLaysOutItsHeader) {
  // Empty, one byte, exactly a chunk, and more than two chunks.
  const qsizetype sizes[] = {0, 1, 1'000'000, 2'000'017};
  for (const qsizetype size : sizes) {
    SCOPED_TRACE(size);
    // A fixed seed per call gives the same plain bytes on every run.
    const QByteArray plain = cipher_test::randomBytes(size, 5);
    seal(plain);
    const QByteArray sealed = readAll(path("load.sql"));
    // The ciphertext is as long as the plain text, so one plain byte seals to 46 + 1 + 16 = 63
    // bytes and an empty file to 62.
    ASSERT_EQ(sealed.size(), 46 + size + 16);
    // Mark, version 2 and log2 N of 10, as kTestScrypt asks.
    EXPECT_EQ(sealed.first(10).toHex(), QByteArray("4d564c4f41440d0a020a"));
    // r = 8 and p = 1, each as four big-endian bytes.
    EXPECT_EQ(sealed.sliced(10, 8).toHex(), QByteArray("0000000800000001"));

    QByteArray back;
    EXPECT_EQ(open(sealed, kCode, &back), format2::Outcome::Done);
    EXPECT_TRUE(back == plain);
  }
}

TEST_F(Format2File, EverySealHasItsOwnSaltAndNonce) {
  seal("the same main file");
  const QByteArray first = readAll(path("load.sql"));
  seal("the same main file");
  const QByteArray second = readAll(path("load.sql"));
  // Equal plain text sealed twice still differs in salt, nonce and ciphertext, so each seal draws
  // fresh salt and nonce.
  EXPECT_NE(first.sliced(18, 16), second.sliced(18, 16));
  EXPECT_NE(first.sliced(34, 12), second.sliced(34, 12));
  EXPECT_NE(first.sliced(46), second.sliced(46));
}

struct ChangeCase {
  const char* name;
  std::function<void(QByteArray&)> change;
  QString code;
};

// Toggles the lowest bit, so the byte always changes.
void flip(QByteArray& bytes, qsizetype at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x01); }

// Any changed byte, a file cut short or grown, and a wrong code: the tag does not match.
TEST_F(Format2File, ChangesAndWrongCodesAreNotAuthentic) {
  const QByteArray plain = cipher_test::randomBytes(1'000'100, 11);
  seal(plain);
  const QByteArray sealed = readAll(path("load.sql"));
  const qsizetype size = sealed.size();
  // The version 3 and log2 N 11 cases are not refused but fail on the tag, as do p = 2 and the
  // other changes; log2 N 11 stays within the bounds. Byte 45 is the nonce's last byte, and 46 +
  // 1'000'050 lies past the first million-byte chunk. truncate(61) leaves one byte less than the
  // 62 bytes of header and tag.
  const ChangeCase cases[] = {
      {"magic", [](QByteArray& b) { flip(b, 0); }, kCode},
      {"version", [](QByteArray& b) { b[8] = 3; }, kCode},
      {"log2 N", [](QByteArray& b) { b[9] = 11; }, kCode},
      {"r", [](QByteArray& b) { flip(b, 13); }, kCode},
      {"p", [](QByteArray& b) { b[17] = 2; }, kCode},
      {"salt", [](QByteArray& b) { flip(b, 18); }, kCode},
      {"nonce", [](QByteArray& b) { flip(b, 45); }, kCode},
      {"first ciphertext byte", [](QByteArray& b) { flip(b, 46); }, kCode},
      {"ciphertext in the second chunk", [](QByteArray& b) { flip(b, 46 + 1'000'050); }, kCode},
      {"tag's first byte", [size](QByteArray& b) { flip(b, size - 16); }, kCode},
      {"tag's last byte", [size](QByteArray& b) { flip(b, size - 1); }, kCode},
      {"cut by a byte", [](QByteArray& b) { b.chop(1); }, kCode},
      {"a byte more", [](QByteArray& b) { b.append('\0'); }, kCode},
      {"shorter than header and tag", [](QByteArray& b) { b.truncate(61); }, kCode},
      {"magic alone", [](QByteArray& b) { b.truncate(8); }, kCode},
      {"wrong code", [](QByteArray&) {}, QStringLiteral("AB12CE")},
      {"code in other letter case", [](QByteArray&) {}, QStringLiteral("ab12cd")},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray changed = sealed;
    c.change(changed);
    EXPECT_EQ(open(changed, c.code), format2::Outcome::NotAuthentic);
  }
  // The unchanged file still opens, so each case above fails only because of its own change.
  EXPECT_EQ(open(sealed, kCode), format2::Outcome::Done);
}

struct AbsurdCase {
  const char* name;
  const char* scrypt;  // bytes 9 to 17, hex
};

// Refused from the header alone, before any memory is taken for scrypt.
TEST_F(Format2File, AbsurdScryptParametersAreRefused) {
  seal("main file");
  const QByteArray sealed = readAll(path("load.sql"));
  const AbsurdCase cases[] = {
      {"N of 2^40", "280000000800000001"},     {"r of 2^32 - 1", "0affffffff00000001"},
      {"p of 2^32 - 1", "0a00000008ffffffff"}, {"512 MiB", "130000000800000001"},
      {"r of 0", "0a0000000000000001"},
  };
  for (const AbsurdCase& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray changed = sealed;
    // Overwrites log2 N, r and p at once with the case's nine bytes; these end as ScryptRefused,
    // where changes within the bounds end as NotAuthentic.
    changed.replace(9, 9, QByteArray::fromHex(c.scrypt));
    EXPECT_EQ(open(changed, kCode), format2::Outcome::ScryptRefused);
  }
}

TEST_F(Format2File, ParametersBeyondTheBoundsAreNeverWritten) {
  writeAll(path("main.sql"), "main file");
  // {19, 8, 1} asks for 512 MiB, beyond the bounds, so encipher fails and leaves no load.sql
  // behind.
  EXPECT_FALSE(format2::encipher(kCode, path("main.sql"), path("load.sql"), {19, 8, 1}));
  EXPECT_FALSE(QFile::exists(path("load.sql")));
}

}  // namespace
