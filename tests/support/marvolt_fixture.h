#pragma once

#include "loadfile/cipher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing_support {

// A throw-away installation for whole loads: <root>/root is volume 0, with
// Applications/Marvolt/db/dbmarvolt.sqlite, and a load file in <root>/mail.
struct MarvoltInstall {
  static const QString kPassword;
  static const QString kCode;

  QString volume0, folder, dbPath, loadFile;

  // False (with a test failure) when something could not be made.
  bool create(const QString& root);
  // Enciphers `plain` with the access code into the load file; format 2 with scrypt made cheap
  // (the file says what it was made with).
  bool pack(const QByteArray& plain, const QString& code = kCode,
            LoadFileFormat format = LoadFileFormat::Cfb) const;
  // What the SQL blocks wrote: one row per module that ran, by its step number.
  QStringList notes() const;
  bool tempGone() const;
  // The entries of the user's journal (the window's and marvolt-load's) that name this
  // installation's folder. That journal is shared by every program of a test run where the system
  // gives no folder of the run's own (Windows), also by those running beside this one.
  QStringList journalEntries() const;
};

// The line that ends section `section` in a main file written in the import's order: its end
// marker, or none (empty) when the next section's begin line closes it, as for the career block.
QByteArray endLine(int section);

// A main file with every section, each SQL block noting its step in the table `notes`;
// `failAt` (a step of an SQL block, from 3) puts a failing statement into that step's block.
QByteArray fullMainFile(int failAt = 0);

}  // namespace testing_support
