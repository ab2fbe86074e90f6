#pragma once

#include <QString>
#include <QStringList>

namespace texts {

// Line breaks in built texts are the platform's own end-of-line sequence.
#ifdef Q_OS_WIN
inline const QString kEol = QStringLiteral("\r\n");
#else
inline const QString kEol = QStringLiteral("\n");
#endif

inline QString lines(const QStringList& parts) { return parts.join(kEol); }

// The program's name; its data folder is named after it.
inline const QString kProgramName = QStringLiteral("Marvolt Downloader");

// The company's web site, quoted in the password messages.
inline const QString kCompanySite = QStringLiteral("www.dravik-holding.ru");

}  // namespace texts
