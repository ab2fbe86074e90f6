#pragma once

#include <QString>
#include <QtGlobal>

// The support journal: one text file of run entries (see journalEntry), owner-only, in a folder of
// its own, kept under a size limit by dropping its oldest entries.

// The window's own data folder (AppLocalDataLocation of "Marvolt Downloader"); marvolt-load writes
// to the same file, so that support asks for one file whichever was used. Empty when the platform
// names no such folder.
QString defaultJournalPath();

inline constexpr qint64 kJournalLimit = qint64{1024} * 1024;

// Appends `entry`; when the file would pass `limit` bytes, it is rewritten (atomically) with only
// its newest entries, to three quarters of the limit. Never throws and never waits long: a journal
// that cannot be written is left as it is.
void appendToJournal(const QString& path, const QString& entry, qint64 limit = kJournalLimit);
