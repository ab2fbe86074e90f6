#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace cipher_test {

inline QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray data(size, Qt::Uninitialized);
  for (char& c : data) c = static_cast<char>(gen.bounded(256));
  return data;
}

// The permission bits of `path`, as in `ls -l`; -1 when it is missing.
inline int modeOf(const QString& path) {
  struct stat st;
  if (stat(path.toLocal8Bit().constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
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

}  // namespace cipher_test
