#pragma once

#include <QString>
#include <QStringList>

namespace texts {

// Line breaks in built texts are the platform's own end-of-line sequence. The characters are
// constant data, so tables built before main() find them already there.
extern const char kPlatformEol[];
inline const QString kEol = QString::fromLatin1(kPlatformEol);

inline QString lines(const QStringList& parts) { return parts.join(kEol); }

// The program's name; its data folder is named after it.
inline const QString kProgramName = QStringLiteral("Marvolt Downloader");

// The company's web site, quoted in the password messages.
inline const QString kCompanySite = QStringLiteral("www.dravik-holding.ru");

}  // namespace texts
