// The load file deciphered where only a POSIX system lets a test look: the main file's mode, and a
// full disk midway made with the file size limit.
#include "loadfile/cipher.h"

#include "loadfile/cipher_test_util.h"
#include "support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

using cipher_test::DecryptAesFile;

// Longer than two chunks and not a multiple of the block.
constexpr qsizetype kLongSize = 2'000'000 + 12'345;

TEST_P(DecryptAesFile, LongFileMatchesOneShotAndOpenssl) {
  const QString keyText = QString::fromUtf8(GetParam());
  const QByteArray ciphertext = cipher_test::randomBytes(kLongSize, 7);
  writeAll(path("load.sql"), ciphertext);

  QByteArray plain;
  ASSERT_EQ(decipher(keyText, "load.sql", plain), DecryptOutcome::Done);
  ASSERT_EQ(plain.size(), kLongSize);

  QByteArray oneShot = ciphertext;
  ASSERT_TRUE(NewAES(keyText)->apply(oneShot));
  EXPECT_TRUE(plain == oneShot);

  ASSERT_TRUE(
      cipher_test::opensslEnc(true, shapeAesKey(keyText), path("load.sql"), path("openssl.sql")));
  EXPECT_TRUE(plain == readAll(path("openssl.sql")));

  struct stat st;
  ASSERT_EQ(fstat(mainFile->fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);
}

// AES-128, -192 and -256.
INSTANTIATE_TEST_SUITE_P(KeyLengths, DecryptAesFile, ::testing::ValuesIn(cipher_test::kKeyTexts));

// A write that fails halfway (the file size limit stands in for a full disk) is told as such, and
// leaves no plaintext under a name.
TEST_F(DecryptAesFile, WriteFailureMidwayIsTold) {
  writeAll(path("load.sql"), cipher_test::randomBytes(kLongSize, 3));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1'500'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QByteArray plain;
  const DecryptOutcome outcome = decipher(QStringLiteral("123456"), "load.sql", plain);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(outcome, DecryptOutcome::MainFileNotWritten);
  EXPECT_FALSE(QFileInfo::exists(path("main.sql")));
  EXPECT_LT(plain.size(), kLongSize);
}

}  // namespace
