#pragma once

#include "import/marvolt_connection.h"
#include "loadfile/load_file_format.h"

#include <QString>
#include <QStringList>

#include <exception>

// Every text the load start and the run show the user, each written once: a status text changes
// here and nowhere else. Texts that differ by platform are defined in texts_<platform>.cpp.

// The ways a load start can end before its run, each with its message box and label.
enum class LoadFailure {
  DecryptionFailed,
  NotAuthentic,  // a format-2 file whose tag does not match
  WrongAccessCode,
  WrongPassword,
  BadStartDate,
  TempFolderNotMade,
  TempFolderForeign,
  MainFileNotWritten,
  MainFileUnreadable,
  LoadFileInTempFolder,
  LoadRunning,
  LockNotMade,  // no right to make it
  LockNoSpace,
  LockNotMadeOther,
  LockUnusable,  // its explanation names the account that owns what is there ("%1")
};

// The message for an error that escaped every module: never empty, whatever was thrown.
QString runFailureText(const std::exception_ptr& error);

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

// A message box: its title, an empty line, then its explanation.
struct Message {
  QString title;
  QStringList body;
  QString box() const { return lines(QStringList{title, QString()} + body); }
};

// A load start's failure; the status label shows the first `labelLines` lines of its body.
struct Failure {
  Message message;
  int labelLines;
};
const Failure& failure(LoadFailure failure);

// The three-button dialogs of the load start: title, explanation, and their buttons.
QString cancelLoad();
QString folderNotFound();
QString folderNotFoundBody();
QString findFolderButton();
QString findLoadFile();
QString findLoadFileBody();
QString findLoadFileButton();

// The ends of a load start before its run that are not failures.
Message noPassword();
Message noAccessCode();
Message noVolume0();
QString folderNotPicked();
QString loadFileNotPicked();
QString startStopped(bool check);

// Refusals at the connection: no database in the folder, or one the load may not use.
Message dbFolderNotFolder();
Message dbFileMissing();
Message databaseRefused(OpenedDatabase::Refusal refusal, const QString& dbFile,
                        const QString& account);

// The run.
QString noConnection();
// The status line as the run begins; it names the load file's format where the texts name it.
QString runBegins(bool check, LoadFileFormat format);
QString finished();
QString finishedTitle();
QString runFailedTitle();
QString runStopped(bool check);
QString stopping();
QString confirmClose();
Message tempNotRemoved();
Message loadFileNotRemoved(const QString& loadFile);

// Restore points: the copy a load takes before it writes, and a restore from one. `megabytes` is
// the free space needed, `folder` where.
QString takingRestorePoint();
QString noRoomForRestorePoint(qint64 megabytes, const QString& folder);  // the question
Message restorePointNoRoom(qint64 megabytes, const QString& folder);     // the refusal
QString restorePointFailed(const QString& why);  // a run's failure; nothing was written
QString restorePointFolderUnsafe(const QString& folder);
QString restorePointLine(const QString& name);  // the summary's line
QString restoreMenuItem();
QString restoreTitle();
QString restorePick();
QString noRestorePoints();
QString loadAfterPoint(int outcome);  // -1 unknown, else a RunReport::Outcome
QString savedBeforeRestore();
QString confirmRestore(const QString& when);
QString restored(const QString& when, const QString& saved);
QString restoreRefused(const QString& why);
QString restoreLoadRunning();
QString restoreDatabaseBusy();
QString restorePointDamaged(const QString& when);
QString restoreSaveFailed(const QString& why);
QString restoreCopyFailed(const QString& why);
QString restoreBox(const QString& told);  // the window's message: the title, then the outcome
QString restoringDatabase();              // the status line while a restore runs
QString restoreEnded(bool done);          // and once it has ended
// A restore's journal entry: the point restored, the point saved first, the outcome.
QString restoreJournalPoint(const QString& name);
QString restoreJournalSaved(const QString& name);
QString restoreJournalOutcome(bool done);

}  // namespace texts
