// The load file's cipher: the key made of the access code, AES in CFB mode against known answers,
// and whole files deciphered and enciphered. A full disk midway and the main file's POSIX mode are
// tested in test_cipher_posix.cpp.
#include "loadfile/cipher.h"

#include "loadfile/cipher_test_util.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using cipher_test::DecryptAesFile;

struct KeyCase {
  const char* name;
  QString text;
  QByteArray expected;
};

TEST(ShapeAesKey, CutsOrPadsTheUtf8Bytes) {
  const QString cyrillic6 = QStringLiteral("абвгде");  // 12 bytes
  const QString a31 = QString(31, u'a');
  const KeyCase cases[] = {
      {"six ASCII", QStringLiteral("A1b2C3"), QByteArray("A1b2C3") + QByteArray(10, ' ')},
      {"16", QString(16, u'x'), QByteArray(16, 'x')},
      {"24", QString(24, u'x'), QByteArray(24, 'x')},
      {"32", QString(32, u'x'), QByteArray(32, 'x')},
      {"17", QString(17, u'x'), QByteArray(17, 'x') + QByteArray(7, ' ')},
      {"25", QString(25, u'x'), QByteArray(25, 'x') + QByteArray(7, ' ')},
      {"40", QString(32, u'x') + QString(8, u'y'), QByteArray(32, 'x')},
      {"empty", QString(), QByteArray(16, ' ')},
      {"six Cyrillic", cyrillic6, cyrillic6.toUtf8() + QByteArray(4, ' ')},
      // 31 + 2 bytes: the cut at 32 keeps the first byte of "ж" only.
      {"cut inside a character", a31 + QStringLiteral("ж"),
       a31.toUtf8() + QStringLiteral("ж").toUtf8().left(1)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shapeAesKey(c.text), c.expected);
  }
}

// NIST SP 800-38A F.3.14, F.3.16, F.3.18: CFB128 decryption with AES-128, -192 and -256.
struct Vector {
  const char* name;
  const char* key;
  const char* ciphertext;
};

const char kNistIv[] = "000102030405060708090a0b0c0d0e0f";
const char kNistPlaintext[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const Vector kNistVectors[] = {
    {"F.3.14 AES-128", "2b7e151628aed2a6abf7158809cf4f3c",
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"F.3.16 AES-192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
    {"F.3.18 AES-256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
};

TEST(AesCfb, NistKnownAnswersInOneCallAndInUnevenPieces) {
  const QByteArray plaintext = QByteArray::fromHex(kNistPlaintext);
  for (const Vector& v : kNistVectors) {
    SCOPED_TRACE(v.name);
    const QByteArray key = QByteArray::fromHex(v.key);
    const QByteArray iv = QByteArray::fromHex(kNistIv);
    const QByteArray ciphertext = QByteArray::fromHex(v.ciphertext);

    QByteArray whole = ciphertext;
    auto cipher = AesCfb::create(key, AesCfb::Direction::Decipher, iv);
    ASSERT_TRUE(cipher);
    ASSERT_TRUE(cipher->apply(whole));
    EXPECT_EQ(whole.toHex(), plaintext.toHex());

    // Pieces that cross block boundaries: the stream state must carry over.
    QByteArray pieces = ciphertext;
    cipher = AesCfb::create(key, AesCfb::Direction::Decipher, iv);
    qsizetype at = 0;
    for (const qsizetype len : {5, 17, 1, 26, 15}) {
      ASSERT_TRUE(cipher->apply(pieces.data() + at, len));
      at += len;
    }
    ASSERT_EQ(at, pieces.size());
    EXPECT_EQ(pieces.toHex(), plaintext.toHex());

    QByteArray enciphered = plaintext;
    cipher = AesCfb::create(key, AesCfb::Direction::Encipher, iv);
    ASSERT_TRUE(cipher->apply(enciphered));
    EXPECT_EQ(enciphered.toHex(), ciphertext.toHex());
  }
}

TEST(AesCfb, RefusesKeysOfOtherLengths) {
  EXPECT_FALSE(AesCfb::create(QByteArray(15, 'k'), AesCfb::Direction::Decipher));
  EXPECT_FALSE(AesCfb::create(QByteArray(33, 'k'), AesCfb::Direction::Decipher));
  EXPECT_FALSE(AesCfb::create(QByteArray(16, 'k'), AesCfb::Direction::Decipher, "short"));
}

TEST_P(DecryptAesFile, EncryptAesMatchesOpensslAndRoundTrips) {
  const QString keyText = QString::fromUtf8(GetParam());
  const QByteArray plain = cipher_test::randomBytes(1'000'017, 9);
  writeAll(path("main.sql"), plain);

  ASSERT_TRUE(EncryptAES(keyText, path("main.sql"), path("load.sql")));
  ASSERT_TRUE(
      cipher_test::opensslEnc(false, shapeAesKey(keyText), path("main.sql"), path("openssl.sql")));
  EXPECT_TRUE(readAll(path("load.sql")) == readAll(path("openssl.sql")));

  QByteArray back;
  ASSERT_EQ(decipher(keyText, "load.sql", back), DecryptOutcome::Done);
  EXPECT_TRUE(back == plain);
}

// AES-128, -192 and -256.
INSTANTIATE_TEST_SUITE_P(KeyLengths, DecryptAesFile, ::testing::ValuesIn(cipher_test::kKeyTexts));

TEST_F(DecryptAesFile, EmptyLoadFileGivesEmptyMainFile) {
  writeAll(path("load.sql"), {});
  QByteArray plain("not read");
  ASSERT_EQ(decipher(QStringLiteral("123456"), "load.sql", plain), DecryptOutcome::Done);
  EXPECT_TRUE(plain.isEmpty());
  EXPECT_EQ(mainFile->size(), 0);
}

// Deciphering, whether it works or not, leaves the folder as it was once the main file is closed
// (where the platform cannot make a file without a name, it has one only while it is open, shared
// with no one).
TEST_F(DecryptAesFile, MainFileNeverGetsAName) {
  writeAll(path("load.sql"), "ciphertext");
  const struct {
    const char* loadFile;
    DecryptOutcome outcome;
  } cases[] = {
      {"load.sql", DecryptOutcome::Done},
      {"missing.sql", DecryptOutcome::LoadFileUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loadFile);
    QByteArray plain;
    EXPECT_EQ(decipher(QStringLiteral("123456"), c.loadFile, plain), c.outcome);
    mainFile.reset();
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("load.sql")});
  }
}

}  // namespace
