#pragma once

#include "import/import_record.h"
#include "load/load_lock.h"
#include "load/load_state.h"
#include "load/run_report.h"
#include "loadfile/picked_file.h"

#include <QElapsedTimer>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <optional>

// Everything a load holds from the moment its load file is known: its journal entry, the load
// lock, the load file as it was deciphered, the plaintext (the load state's main_file) and a
// check's connection. One owner at a time — the load start, then the run, whose end takes it over.
// Letting it go is the early end, whatever the way out: the plaintext goes (and DwnTemp, if that
// leaves it empty), the journal gets the entry with what the user was told, and the lock goes last.
class StartedLoad {
 public:
  // `journalPath` empty: no entry (a check writes nothing anywhere). `lastSummary` receives the
  // summary of the entry when it is written.
  StartedLoad(LoadState& state, const QString& journalPath, QString& lastSummary);
  ~StartedLoad();
  StartedLoad(const StartedLoad&) = delete;
  StartedLoad& operator=(const StartedLoad&) = delete;

  LoadLock lock;
  PickedFile loadFile;  // f_ini_file as it was deciphered: what the end of a run may remove
  std::unique_ptr<SQLite::Database> checkDb;  // a check's own, read-only

  // What the user was told last: the entry's final message if the load ends early.
  void tell(const QString& message) { mMessage = message; }
  // A stop asked from outside ended it (the entry says so).
  void stopped() { mStopped = true; }
  // The load file's format, once it was read (the entry says which).
  void readFormat(int format) {
    if (mEntry) mEntry->loadFileFormat = format;
  }

  // DwnTemp was opened (or made) for this load: an early end removes it if it is left empty.
  void usesTempFolder() { mUsesTemp = true; }
  // The early end's files: the plaintext, the check's connection and the load file's folder go
  // (held open, it would keep a removable disk busy), and DwnTemp if this load used it and it is
  // left empty (only an empty folder can). The run's end does this its own way and says so with
  // filesHandled().
  void dropFiles();
  void filesHandled() { mFilesHandled = true; }
  // Writes the journal entry, once.
  void endEntry(RunReport::Outcome outcome, const QString& message, ImportRecord import) noexcept;

 private:
  LoadState& mState;
  QString& mLastSummary;
  QString mJournalPath;
  std::optional<RunReport> mEntry;
  QElapsedTimer mClock;
  QString mMessage;
  bool mStopped = false;
  bool mFilesHandled = false;
  bool mUsesTemp = false;
};
