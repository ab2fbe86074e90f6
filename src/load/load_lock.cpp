#include "load/load_lock.h"

#include <QDir>

QString LoadLock::lockFilePath(const QString& mvFolder) {
  return QDir(mvFolder).filePath(QString::fromLatin1(kFileName));
}
