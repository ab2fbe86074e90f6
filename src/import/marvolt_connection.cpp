#include "import/marvolt_connection.h"

#include "loadfile/file_owner.h"

#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

void secureConnection(SQLite::Database& db) {
  sqlite3* handle = db.getHandle();
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // fts3_tokenizer() with two arguments registers a tokenizer by a raw pointer: any code could run.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_enable_load_extension(handle, 0);
}

QString journalPath(const QString& dbFile) { return dbFile + QStringLiteral("-journal"); }

namespace {

using Refusal = OpenedDatabase::Refusal;

// Another account could have put its own database in place of the user's and would then read
// what the load writes. Reading alone may read any.
Refusal untrusted(const QString& dbFile, const QString& dbFolder, QString& account) {
  account = foreignOwner(dbFile);
  if (!account.isEmpty()) return Refusal::ForeignOwner;
  if (writableByEveryone(dbFolder)) return Refusal::OpenToAll;
  // SQLite would open such a database for reading only, or fail at its first write (the journal
  // goes beside the database file), and the first module would fail; nothing is written either
  // way. The file is told before its folder.
  if (!QFileInfo(dbFile).isWritable()) return Refusal::FileReadOnly;
  if (!QFileInfo(dbFolder).isWritable()) return Refusal::FolderReadOnly;
  return Refusal::None;
}

}  // namespace

OpenedDatabase openMarvoltDatabase(const QString& dbFile, DatabaseUse use, int busyTimeoutMs) {
  const bool readOnly = use == DatabaseUse::ReadOnly;
  OpenedDatabase opened;
  if (!readOnly) {
    opened.refusal = untrusted(dbFile, QFileInfo(dbFile).absolutePath(), opened.account);
    if (opened.refusal != Refusal::None) return opened;
  }
  // SQLite plays back (or, when reading, reads) the rollback journal beside the database: one
  // that is a link, or not a file, or another account's could have been put there to change the
  // data.
  const QString journal = journalPath(dbFile);
  const QFileInfo journalInfo(journal);
  opened.account = foreignOwner(journal);
  if (journalInfo.isSymLink() || (journalInfo.exists() && !journalInfo.isFile()) ||
      !opened.account.isEmpty()) {
    opened.refusal = Refusal::ForeignJournal;
    return opened;
  }
  try {
    auto db = std::make_unique<SQLite::Database>(
        dbFile.toStdString(), readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE,
        busyTimeoutMs);
    secureConnection(*db);
    // Refused writes even where the file's mode would allow them.
    if (readOnly) db->exec("PRAGMA query_only = ON");
    // SQLite opens lazily; reading the schema shows whether this really is a database.
    db->exec("PRAGMA schema_version");
    opened.db = std::move(db);
  } catch (const SQLite::Exception& e) {
    // A load killed with changes spilled to the database leaves its journal, which the next
    // connection that may write plays back; one that only reads may not.
    opened.refusal = readOnly && e.getExtendedErrorCode() == SQLITE_READONLY_ROLLBACK
                         ? Refusal::AwaitsRecovery
                         : Refusal::Failed;
    opened.error = QString::fromUtf8(e.what());
  }
  return opened;
}
