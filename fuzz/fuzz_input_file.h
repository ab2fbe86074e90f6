#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The fuzzer's input as a main file on disk: the readers under test open files themselves.
inline QString writeInputFile(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("main.txt"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
  f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
}
