#pragma once

#include "import/import_record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One load as support sees it: from the pick of the load file to the run's end. Never holds the
// password, the access code or any text of the main file.
struct RunReport {
  enum class Outcome { Finished, Failed, Stopped };

  QDateTime started;
  QString program;  // which program ran it, with its version
  QString loadFileName;
  qint64 loadFileSize = -1;  // -1: unknown
  int loadFileFormat = 0;    // 0: not read (see LoadFileFormat)
  QString mvFolder;
  ImportRecord import;  // no modules: the import never began
  qint64 ms = 0;
  Outcome outcome = Outcome::Failed;
  QString message;  // the outcome's text as the user was told it, as the journal may keep it
};

// Per section its outcome, counts and time; then the whole run's time and outcome. marvolt-load
// prints it after its last line; it is the middle of every journal entry.
QString runSummary(const RunReport& run);

// The summary with when, where and what was loaded, and the final message: one journal entry,
// starting with a line of its own that begins with kJournalEntryMark.
QString journalEntry(const RunReport& run);

inline constexpr char kJournalEntryMark[] = "===== ";

// The parts every journal entry shares (a load's and a restore's): its first line, the Marvolt
// folder's line, and the message's lines (the last ones).
QString journalEntryHead(const QDateTime& when, const QString& program);
QString journalFolderLine(const QString& mvFolder);
QStringList journalMessageLines(const QString& message);

// The outcome a journal entry's summary names; -1 when it names none (the int of the Outcome).
int outcomeInEntry(const QString& entry);
