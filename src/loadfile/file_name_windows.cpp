#include "loadfile/file_name.h"

QByteArray fileNameBytes(const QString& name) { return name.toUtf8(); }

QString fileNameText(const QByteArray& name) { return QString::fromUtf8(name); }
