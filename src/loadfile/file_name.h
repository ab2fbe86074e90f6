#pragma once

#include <QByteArray>
#include <QString>

// A name inside a folder as the platform's file calls take it, and back: the local 8-bit form on
// Unix, the UTF-16 code units on Windows (whose calls take UTF-16, so no name is lost to a code
// page or to a conversion). Either way the bytes are only handed back to these calls.
QByteArray fileNameBytes(const QString& name);
QString fileNameText(const QByteArray& name);
