#pragma once

#include <QString>

#include <SQLiteCpp/Database.h>

#include <memory>

// Settings that every connection of ours to a Marvolt database keeps from its opening to its
// close, so that nothing the company's SQL leaves in the schema (a trigger, a view) can reach
// further later, when it fires outside a block's sandbox: SQLite's defensive mode (no writes to
// the schema table, shadow tables or raw pages), an untrusted schema (functions with side
// effects never run from a trigger, view or index), and no extensions or tokenizers by pointer.
// Called right after the connection is opened, before any statement of ours.
void secureConnection(SQLite::Database& db);

// How a Marvolt database is opened: by a load, which writes into it, or for reading its schema
// and data only (a check of a load file, the packer's check of a main file).
enum class DatabaseUse { Load, ReadOnly };

// The one way a Marvolt database file is opened: an existing file only (nothing here ever creates
// a database), secured (secureConnection), its schema read so that a file that is no database
// fails here. The refusals come before SQLite touches the file; each says what the caller tells.
struct OpenedDatabase {
  enum class Refusal {
    None,
    ForeignOwner,    // a load's file is another account's (`account`)
    OpenToAll,       // a load's folder lets any account replace the file
    FileReadOnly,    // a load may not write the file
    FolderReadOnly,  // a load may not write its folder, where SQLite puts the journal
    ForeignJournal,  // the journal beside it is a link, not a file, or another's (`account`)
    AwaitsRecovery,  // read-only, but a killed load's journal waits to be played back
    Failed,          // SQLite could not open it, or it is no database (`error`)
  };
  Refusal refusal = Refusal::None;
  QString account;
  QString error;                         // SQLite's own message
  std::unique_ptr<SQLite::Database> db;  // only without a refusal
};
OpenedDatabase openMarvoltDatabase(const QString& dbFile, DatabaseUse use, int busyTimeoutMs);

// The rollback journal SQLite keeps beside `dbFile`.
QString journalPath(const QString& dbFile);
