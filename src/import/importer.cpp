#include "import/importer.h"

#include "import/page_cache.h"
#include "import/section_ranges.h"
#include "import/sections.h"
#include "task/invariant.h"

#include <QElapsedTimer>

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// While installed, a stop asked from another thread interrupts the module's statement under way at
// once, whatever it does per row. SQLite forgets an interrupt whenever no statement of the
// connection runs, so one between two statements of a batch would be lost to the next: a statement
// kept open for the module's length holds it until the module is over, and no later statement (the
// rollback, another run) sees it. The progress handler is a second net.
class StopHandler {
 public:
  StopHandler(SQLite::Database& db, Task& task) : mHandle(db.getHandle()), mTask(task) {
    if (sqlite3_prepare_v2(mHandle, "SELECT 1", -1, &mKeeper, nullptr) == SQLITE_OK)
      sqlite3_step(mKeeper);
    sqlite3_progress_handler(mHandle, 10000, &StopHandler::check, &task);
    mTask.SetInterrupt([handle = mHandle] { sqlite3_interrupt(handle); });
  }
  ~StopHandler() {
    mTask.SetInterrupt(nullptr);
    sqlite3_progress_handler(mHandle, 0, nullptr, nullptr);
    sqlite3_finalize(mKeeper);
  }
  StopHandler(const StopHandler&) = delete;
  StopHandler& operator=(const StopHandler&) = delete;

 private:
  static int check(void* task) { return static_cast<Task*>(task)->StopRequested() ? 1 : 0; }
  sqlite3* mHandle;
  Task& mTask;
  sqlite3_stmt* mKeeper = nullptr;
};

}  // namespace

Importer::Importer(ImportContext& context, SQLite::Database& dbmarvolt, Task& task_down,
                   ImportRecord* record)
    : mContext(context),
      mDb(dbmarvolt),
      mTask(task_down),
      mRecord(record),
      mSectionStarts(sections::beginMarkers()) {}

// Keeps what the module under way did, once its outcome is known: only a commit makes its counts
// true.
void Importer::recordSection(SectionRecord::Outcome outcome, const ModuleEnd& end, qint64 ms) {
  if (!mRecord) return;
  SectionRecord done = std::exchange(mCurrent, {});
  done.outcome = outcome;
  done.ms = ms;
  if (outcome != SectionRecord::Outcome::Stored)
    done.added = done.removed = done.changed = done.filled = std::nullopt;
  if (outcome == SectionRecord::Outcome::Failed) {
    done.failure = end.journalFailure.isEmpty() ? end.failure : end.journalFailure;
    done.code = end.code;
    done.extendedCode = end.extendedCode;
    // An SQL block runs once it has been read to its end: its database failure is placed by where
    // its SQL starts, not by where the reading stopped.
    const bool inSql = end.code != 0 && done.sqlLine != 0;
    done.line = inSql ? 0 : end.line;
    if (!inSql) done.sqlLine = 0;
  } else {
    done.sqlLine = 0;
  }
  mRecord->sections.push_back(std::move(done));
}

// The module's work inside its IMMEDIATE transaction, committed; a failure is caught into `end`
// and the transaction rolled back on the way out. A stop passes on.
bool Importer::runInTransaction(const sections::Module& module,
                                const std::function<void(SectionReader&)>& work, ModuleEnd& end) {
  std::optional<SQLite::Transaction> transaction;
  StopHandler stopHandler(mDb, mTask);
  std::optional<SectionReader> reader;
  try {
    checkRanges(module);
    reader.emplace(mContext.mainFile(), mTask, module.section.toString(), &mSectionStarts);
    transaction.emplace(mDb, SQLite::TransactionBehavior::IMMEDIATE);
    work(*reader);
    transaction->commit();
    return true;
  } catch (const DatabaseFailure& f) {
    end.failure = f.message;
    end.journalFailure = f.journalText;
    end.code = f.code;
    end.extendedCode = f.extendedCode;
  } catch (const ModuleFailure& f) {
    end.failure = f.message;
  } catch (const SQLite::Exception& e) {
    end.failure = databaseError(module.errorPrefix.toString(), e);
    end.journalFailure = journalDatabaseError(module.errorPrefix.toString(), e);
    end.code = primaryCode(e);
    end.extendedCode = extendedCode(e);
  } catch (const std::exception& e) {
    end.failure = sections::internalError(module.section, e);
  }
  end.line = reader ? reader->lineNumber() : 0;
  return false;
}

void Importer::checkRanges(const sections::Module& module) {
  if (!mRangesChecked) {
    SectionReader reader(mContext.mainFile(), mTask, module.section.toString());
    const sections::Ranges ranges = sections::findRanges(reader);
    // The modules then go straight to their sections' first lines.
    mSectionStarts = SectionStarts(
        sections::beginMarkers(),
        std::vector<std::optional<LinePosition>>(ranges.begin.begin(), ranges.begin.end()));
    if (const auto overlap = sections::firstOverlap(ranges)) mOverlap = overlap->message;
    mRangesChecked = true;
  }
  if (!mOverlap.isEmpty()) throw ModuleFailure{mOverlap};
}

bool Importer::runModule(const sections::Section& section,
                         const std::function<void(SectionReader&)>& work) {
  const sections::Module& module = section.module;
  mCurrent = {};
  mCurrent.section = module.section.toString();
  QElapsedTimer clock;
  clock.start();
  ModuleEnd end;
  bool stored = false;
  try {
    stored = runInTransaction(module, work, end);
  } catch (const TaskStopped&) {
    recordSection(SectionRecord::Outcome::Stopped, end, clock.elapsed());
    throw;
  }
  if (stored) {
    recordSection(SectionRecord::Outcome::Stored, end, clock.elapsed());
    // Only now: the message must never announce a section that did not reach the database.
    mContext.set_progress(sections::progressAfter(section.index), module.success.toString());
    mTask.UpdateUI();
    return true;
  }
  // The window is closing: whoever stopped the run tells the user.
  if (mTask.StopRequested()) {
    recordSection(SectionRecord::Outcome::Stopped, end, clock.elapsed());
    throw TaskStopped{};
  }
  recordSection(SectionRecord::Outcome::Failed, end, clock.elapsed());
  mContext.set_failure(end.failure);
  mTask.UpdateUI();
  mTask.Stop();
  return false;
}

bool Importer::runStep(int section) {
  const sections::Section& row = sections::kAll[section];
  switch (row.kind) {
    case sections::Kind::FundList:
      return m_fund_lookup();
    case sections::Kind::SharePrices:
      return m_share_price();
    case sections::Kind::SqlBlock:
      return runSqlBlock(row);
  }
  // Only a value outside the enumeration gets here: the compiler names a kind left out above.
  invariant(false, "every kind of section has its module");
  mContext.set_failure(
      sections::internalError(row.module.section, std::logic_error("no module to run")));
  mTask.UpdateUI();
  mTask.Stop();
  return false;
}

void Importer::m_main_dwn_proc() {
  if (mRecord) mRecord->modules = sections::kCount;
  // For the length of the load: the pages its transactions change stay in memory until the commit.
  const auto mainFile = mContext.mainFile();
  LargerPageCache cache(mDb, importCacheKib(mainFile ? mainFile->size() : 0));
  for (int i = 0; i < sections::kCount; ++i) {
    mContext.set_progress(sections::progressBefore(i), sections::announcement(i));
    mTask.UpdateUI();
    if (!runStep(i)) return;
  }
}
