#pragma once

#include "loadfile/cipher.h"
#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/picked_file.h"
#include "loadfile/plaintext_file.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cipher_test {

inline QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray data(size, Qt::Uninitialized);
  for (char& c : data) c = static_cast<char>(gen.bounded(256));
  return data;
}

// `openssl enc` with AES-CFB-128 and a zero IV over `in`, written to `out`.
inline bool opensslEnc(bool decipher, const QByteArray& key, const QString& in,
                       const QString& out) {
  QStringList args{QStringLiteral("enc")};
  if (decipher) args << QStringLiteral("-d");
  args << QStringLiteral("-aes-%1-cfb").arg(key.size() * 8) << QStringLiteral("-K")
       << QString::fromLatin1(key.toHex()) << QStringLiteral("-iv")
       << QStringLiteral("00000000000000000000000000000000") << QStringLiteral("-nosalt")
       << QStringLiteral("-in") << in << QStringLiteral("-out") << out;
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), args);
  if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit ||
      openssl.exitCode() != 0) {
    ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// A folder of its own for each test of whole files; the parameter is the access code.
class DecryptAesFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // Deciphers `loadFile` the way a load does: into a main file without a name in this folder.
  // `plain` gets what the main file holds, which the caller may only trust with Done.
  DecryptOutcome decipher(const QString& code, const char* loadFile, QByteArray& plain) {
    const UniqueFd folder = folder_walk::openFolderPath(dir.path());
    int error = 0;
    // On Windows the main file keeps its name while it is open: the last one goes first.
    mainFile.reset();
    mainFile = PlaintextFile::createUnnamed(folder.get(), fileNameBytes(QStringLiteral("main.sql")),
                                            error);
    if (!mainFile) {
      ADD_FAILURE() << "no main file: errno " << error;
      return DecryptOutcome::MainFileNotWritten;
    }
    PickedFile picked;
    picked.pick(path(loadFile));
    const UniqueFd in = picked.openForReading();
    const Deciphered deciphered = decipherLoadFile(code, in.get(), *mainFile);
    format = deciphered.format;
    plain = testing_support::readAll(*mainFile);
    return deciphered.outcome;
  }

  QTemporaryDir dir;
  std::unique_ptr<PlaintextFile> mainFile;          // the last decipher()'s
  LoadFileFormat format = LoadFileFormat::Unknown;  // the format the last decipher() read
};

// Access codes of 6 ASCII characters, 20 bytes, 30 bytes (two-byte letters): keys of AES-128, -192
// and -256.
inline const char* const kKeyTexts[] = {"1a2B3c", "abcdefghijklmnopqrst", "ключ доступа 123"};

}  // namespace cipher_test
