#pragma once

#include <QByteArray>
#include <QString>

// A name inside a folder as the platform's file calls take it, and back: the local 8-bit form on
// Unix, UTF-8 on Windows (whose calls take UTF-16, so no name is lost to a code page).
QByteArray fileNameBytes(const QString& name);
QString fileNameText(const QByteArray& name);
