/*
 * On Unix, names go both ways through Qt's local 8-bit file-name encoding.
 */
#include "loadfile/file_name.h"

#include <QFile>

QByteArray fileNameBytes(const QString& name) { return QFile::encodeName(name); }

QString fileNameText(const QByteArray& name) { return QFile::decodeName(name); }
