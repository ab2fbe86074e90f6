/*
 * Builds a throw-away installation for tests of whole loads and reads back what a load left
 * behind. create lays out the folders and the database, adds a notes table, and enciphers a
 * generated main file into the load file with pack. fullMainFile writes every section, and each
 * SQL block inserts its step number into notes, which notes() returns in insertion order.
 * journalEntries picks this installation's entries out of a journal that other runs may share.
 */
#include "support/marvolt_fixture.h"

#include "load/journal.h"
#include "load/run_report.h"
#include "loadfile/cipher.h"
#include "loadfile/format2.h"
#include "marvolt_schema.h"
#include "support/specified.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace testing_support {

const QString MarvoltInstall::kPassword = QStringLiteral("Пароль-1");
const QString MarvoltInstall::kCode = QStringLiteral("AB12CD");

bool MarvoltInstall::create(const QString& root) {
  volume0 = root + "/root";
  folder = volume0 + "/Applications/Marvolt";
  dbPath = folder + "/db/dbmarvolt.sqlite";
  loadFile = root + "/mail/load.sql";
  if (!QDir().mkpath(folder + "/db") || !QDir().mkpath(root + "/mail")) {
    ADD_FAILURE() << "cannot make the installation";
    return false;
  }
  // The database object is destroyed at the end of create, which closes it before anything else
  // uses the file.
  SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(kMarvoltSchema);
  db.exec("CREATE TABLE notes (module TEXT)");
  return pack(fullMainFile());
}

bool MarvoltInstall::pack(const QByteArray& plain, const QString& code,
                          LoadFileFormat format) const {
  // The plain file sits beside the load file only while it is being enciphered, and it is removed
  // afterwards.
  const QString mainPath = QFileInfo(loadFile).absolutePath() + "/plain.txt";
  writeAll(mainPath, plain);
  // The old load file is removed first, so a failed encipher leaves no stale file behind.
  QFile::remove(loadFile);
  const bool ok = format == LoadFileFormat::Sealed
                      ? format2::encipher(code, mainPath, loadFile, {10, 8, 1})
                      : EncryptAES(code, mainPath, loadFile);
  QFile::remove(mainPath);
  // A failure is recorded here, but the test is not stopped; callers decide what to do with the
  // false result.
  EXPECT_TRUE(ok);
  return ok;
}

QStringList MarvoltInstall::notes() const {
  SQLite::Database db(dbPath.toStdString());
  // rowid order is the order of insertion, so the notes come back in the order the blocks ran.
  SQLite::Statement q(db, "SELECT module FROM notes ORDER BY rowid");
  QStringList out;
  while (q.executeStep()) out << QString::fromStdString(q.getColumn(0).getString());
  return out;
}

bool MarvoltInstall::tempGone() const { return !QFileInfo::exists(folder + "/DwnTemp"); }

QStringList MarvoltInstall::journalEntries() const {
  // Every entry starts a line with the mark; the split keeps each one whole.
  const QRegularExpression entryStart(
      "^(?=" + QRegularExpression::escape(QString::fromLatin1(kJournalEntryMark)) + ")",
      QRegularExpression::MultilineOption);
  // The newlines on both sides make the folder line match only as a whole line.
  const QString folderLine = "\n" + journalFolderLine(folder) + "\n";
  QStringList ours;
  for (const QString& entry :
       QString::fromUtf8(readAll(defaultJournalPath())).split(entryStart, Qt::SkipEmptyParts))
    if (entry.contains(folderLine)) ours << entry;
  return ours;
}

// Worked example: the career section (index 3) has the end marker "Table treeview DATA", which is
// also the begin marker of section 4, so its end line is empty.
QByteArray endLine(int section) {
  const QByteArray end = specified::kSections[section].end;
  const bool closedByNext =
      section + 1 < specified::kCount && end == specified::kSections[section + 1].begin;
  return closedByNext ? QByteArray() : end;
}

// Steps run from kFirstSqlBlock + 1 (3) upwards, so the default failAt of 0 never adds a failing
// statement.
QByteArray fullMainFile(int failAt) {
  QByteArray f;
  f += "header " + MarvoltInstall::kCode.toUtf8() + "\n";
  f += "12345678901234" + MarvoltInstall::kPassword.toUtf8() + "\n";
  f += "start 2024-06-10\n";
  f += QByteArray(specified::kSections[0].begin) + "\n34;;Fund;;Line\n" + endLine(0) + "\n";
  f += QByteArray(specified::kSections[1].begin) + "\n2024-06-10;;1.5;;34\n2024-06-11;;1.6;;34\n" +
       endLine(1) + "\n";
  for (int i = specified::kFirstSqlBlock; i < specified::kCount; ++i) {
    const int step = i + 1;
    f += QByteArray(specified::kSections[i].begin) + "\n-- skipped\n";
    f += "INSERT INTO notes VALUES ('" + QByteArray::number(step) + "');\n";
    if (step == failAt) f += "INSERT INTO no_such_table VALUES (1);\n";
    // An empty end line is left out, so the next section's begin line closes this block.
    if (!endLine(i).isEmpty()) f += endLine(i) + "\n";
  }
  return f;
}

}  // namespace testing_support
