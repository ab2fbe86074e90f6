#include "loadfile/temp_folder.h"

#include <QDir>

QString tempFolderPath(const QString& mvFolder) {
  if (mvFolder.isEmpty()) return {};
  return QDir(mvFolder).filePath(QString::fromLatin1(kTempFolderName));
}
