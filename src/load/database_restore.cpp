/*
 * Lists the Marvolt database's restore points with what followed each, and restores one while
 * holding the load lock. restore() takes the lock, finds the named point, checks that it is sound,
 * opens the database, tests for other transactions, saves the current database as a new point,
 * then copies the chosen point in. Each refusal goes through refuse(), which sets `told` and
 * returns false. Whatever the outcome, one journal entry is written, with the saved point's name
 * once it exists. ask() runs the window's pick and confirmation and returns the name that
 * restore() takes.
 */
#include "load/database_restore.h"

#include "import/marvolt_connection.h"
#include "import/restore_points.h"
#include "load/journal.h"
#include "load/load_lock.h"
#include "load/restore_point_step.h"
#include "load/run_report.h"
#include "load/texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <utility>

namespace {

// Used both for the listing and as the test in restore() that a point of that name exists.
QString whenOf(const restore_points::Point& point) {
  return point.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// An empty path or an unreadable file gives empty text, so list() finds no entry naming any point.
QString journalText(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// What followed the point, as the journal tells it: the outcome of the load that took it, or that
// a restore saved it. The newest entry counts: a name comes again once its point is gone.
QString afterPoint(const QStringList& entries, const QString& name) {
  // The trailing line end keeps a name from matching a longer name that merely begins with it.
  const QString taken = texts::restorePointLine(name) + QLatin1Char('\n');
  const QString saved = texts::restoreJournalSaved(name) + QLatin1Char('\n');
  // Entries are in file order, so walking them backwards reaches the newest first; within one
  // entry the saved-by-restore line is tested before the taken-by-load line.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const QString& entry = *it;
    if (entry.contains(saved)) return texts::savedBeforeRestore();
    if (entry.contains(taken)) return texts::loadAfterPoint(outcomeInEntry(entry));
  }
  // No entry names the point: loadAfterPoint gets -1 instead of an outcome read from an entry.
  return texts::loadAfterPoint(-1);
}

}  // namespace

DatabaseRestore::DatabaseRestore(QString mvFolder, QString journalPath, int busyTimeoutMs)
    : mMvFolder(std::move(mvFolder)),
      mDbFolder(mMvFolder + QStringLiteral("/db")),
      mJournalPath(std::move(journalPath)),
      mBusyTimeoutMs(busyTimeoutMs) {}

std::vector<DatabaseRestore::Listed> DatabaseRestore::list() const {
  const QStringList entries =
      journalText(mJournalPath).split(QString::fromLatin1(kJournalEntryMark));
  std::vector<Listed> listed;
  for (const restore_points::Point& point : restore_points::list(mDbFolder))
    listed.push_back({point.name, whenOf(point), afterPoint(entries, point.name)});
  return listed;
}

bool DatabaseRestore::refuse(const QString& why, QString& told) {
  told = texts::restoreRefused(why);
  return false;
}

bool DatabaseRestore::restore(const QString& name, QString& told) {
  QString saved;
  // A lambda so that every refusal still reaches journal() below with `told` set; the lock is
  // released when it returns, before the journal is written.
  const bool done = [&] {
    LoadLock lock;
    const LoadLock::Result locked = lock.take(mMvFolder);
    if (locked == LoadLock::Result::Held) return refuse(texts::restoreLoadRunning(), told);
    if (locked != LoadLock::Result::Taken)
      return refuse(texts::lines(texts::failure(LoadFailure::LockNotMadeOther).message.body), told);
    QString when;
    // `when` stays empty unless a listed point has exactly this name, so any name that list()
    // would not give is refused.
    for (const restore_points::Point& point : restore_points::list(mDbFolder))
      if (point.name == name) when = whenOf(point);
    if (when.isEmpty()) return refuse(texts::noRestorePoints(), told);
    QString problem;
    if (!restore_points::sound(mDbFolder, name, problem))
      return refuse(texts::restorePointDamaged(when), told);
    const QString dbFile = mDbFolder + QStringLiteral("/dbmarvolt.sqlite");
    OpenedDatabase opened = openMarvoltDatabase(dbFile, DatabaseUse::Load, mBusyTimeoutMs);
    if (opened.refusal != OpenedDatabase::Refusal::None)
      return refuse(
          texts::lines(texts::databaseRefused(opened.refusal, dbFile, opened.account).body), told);
    SQLite::Database& db = *opened.db;
    try {
      // Another program with the database open in a transaction (Marvolt itself, say) would see
      // it change under it: refused before anything is written.
      db.exec("BEGIN EXCLUSIVE");
      db.exec("ROLLBACK");
    } catch (const SQLite::Exception&) {
      return refuse(texts::restoreDatabaseBusy(), told);
    }
    // `saved` is set only after this succeeds, so the journal names a saved point only when one
    // was made.
    const restore_points::Result taken = restore_points::take(db, mDbFolder, {}, name);
    if (taken.outcome != restore_points::Result::Outcome::Done)
      return refuse(texts::restoreSaveFailed(restore_point_step::whyNotTaken(taken, mDbFolder)),
                    told);
    saved = taken.name;
    try {
      restore_points::copyInto(db, mDbFolder, name);
    } catch (const SQLite::Exception& e) {
      // The extended result code is masked down to its primary code: SQLITE_BUSY_SNAPSHOT (517) &
      // 0xff gives 5, SQLITE_BUSY, and is reported as busy.
      const int code = e.getErrorCode() & 0xff;
      if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return refuse(texts::restoreDatabaseBusy(), told);
      return refuse(texts::restoreCopyFailed(QString::fromUtf8(e.what())), told);
    }
    told = texts::restored(when, saved);
    return true;
  }();
  journal(name, saved, done, told);
  return done;
}

void DatabaseRestore::journal(const QString& name, const QString& saved, bool done,
                              const QString& told) const {
  // Trimmed so that an empty version leaves no trailing space in the head.
  QStringList lines{journalEntryHead(QDateTime::currentDateTime(),
                                     (QCoreApplication::applicationName() + QLatin1Char(' ') +
                                      QCoreApplication::applicationVersion())
                                         .trimmed()),
                    texts::restoreJournalPoint(name), journalFolderLine(mMvFolder)};
  if (!saved.isEmpty()) lines << texts::restoreJournalSaved(saved);
  lines << texts::restoreJournalOutcome(done);
  lines << journalMessageLines(told);
  appendToJournal(mJournalPath, lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n"));
}

QString DatabaseRestore::ask(Dialogs& dialogs) const {
  const std::vector<Listed> points = list();
  if (points.empty()) {
    dialogs.showMessage(texts::restoreBox(texts::noRestorePoints()));
    return {};
  }
  QStringList items;
  for (const Listed& point : points) items << point.when + QStringLiteral(" — ") + point.after;
  const int picked = dialogs.pickRestorePoint(texts::restorePick(), items);
  // A cancel (-1) or an index outside the list returns an empty name, so nothing is restored.
  if (picked < 0 || picked >= static_cast<int>(points.size())) return {};
  if (!dialogs.confirm(texts::confirmRestore(points[picked].when))) return {};
  return points[picked].name;
}
