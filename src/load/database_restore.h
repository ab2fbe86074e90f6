#pragma once

#include "load/dialogs.h"

#include <QString>

#include <vector>

// A restore of the Marvolt database from one of its restore points, the same for the window
// (askAndRestore) and marvolt-load (list, restore). It holds the load lock throughout, so no load
// starts meanwhile, and writes one journal entry.
class DatabaseRestore {
 public:
  DatabaseRestore(QString mvFolder, QString journalPath, int busyTimeoutMs);

  struct Listed {
    QString name;
    QString when;   // the date and time it was taken, as the user reads it
    QString after;  // what followed it: the outcome of the load that took it, from the journal
  };
  // Newest first.
  std::vector<Listed> list() const;

  // Restores the point named `name` (one that list() gives: never a path): checks it, saves the
  // current database as a restore point of its own, then copies the point into the database in one
  // transaction. `told` is the outcome's text; true when the database was restored.
  bool restore(const QString& name, QString& told);

  // The window's questions: the list to pick from, then the confirmation of what is lost. The
  // name to restore, or empty when the user chose none (or there was none: then told so).
  QString ask(Dialogs& dialogs) const;

 private:
  bool refuse(const QString& why, QString& told);
  void journal(const QString& name, const QString& saved, bool done, const QString& told) const;

  QString mMvFolder;
  QString mDbFolder;
  QString mJournalPath;
  int mBusyTimeoutMs;
};
