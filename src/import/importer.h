#pragma once

#include "import/import_context.h"
#include "import/import_record.h"
#include "import/section_starts.h"
#include "task/task.h"

#include <QDate>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <vector>

class SectionReader;
namespace sections {
struct Module;
struct Section;
}  // namespace sections

// The thirteen import modules and their sequence. Runs on task_down's worker thread with the
// load's state, the open Marvolt connection and the task handed in; what each module did goes to
// `record` when one is given.
class Importer {
 public:
  Importer(ImportContext& context, SQLite::Database& dbmarvolt, Task& task_down,
           ImportRecord* record = nullptr);

  // The whole import: thirteen modules in their fixed order, stopping at the first failure.
  void m_main_dwn_proc();
  // The module of the sections table's row `section`, chosen by the row's kind.
  bool runStep(int section);

  bool m_fund_lookup();
  bool m_share_price();
  void m_ajust_share_prices();
  // The SQL blocks by the names the program has always given them; each runs its row.
  bool m_adv_personal();
  bool m_adv_career();
  bool m_adv_treeview();
  bool m_adv_comm_details();
  bool m_adv_money();
  bool m_prod_sell();
  bool m_asset_alloc();
  bool m_dop_invest();
  bool m_history_invest();
  bool m_inherit_invest();
  bool m_rating();

 private:
  // One module: opens the main file, runs `work` inside an IMMEDIATE transaction and commits; on
  // success shows the module's message and progress, on failure rolls back, shows the failure and
  // stops the task. A stop asked from outside ends it as a stop, without a message.
  bool runModule(const sections::Section& section, const std::function<void(SectionReader&)>& work);
  // How a module's work ended when it did not commit.
  struct ModuleEnd {
    QString failure;         // the user's text
    QString journalFailure;  // the journal's, when it must differ (no SQLite message)
    int code = 0;            // of a database failure
    int extendedCode = 0;
    std::int64_t line = 0;
  };
  bool runInTransaction(const sections::Module& module,
                        const std::function<void(SectionReader&)>& work, ModuleEnd& end);
  void recordSection(SectionRecord::Outcome outcome, const ModuleEnd& end, qint64 ms);
  bool runSqlBlock(const sections::Section& section);  // the routine of every SQL block
  // Before the first module writes: where every section begins and ends. A file in which one
  // section begins inside another is refused (ModuleFailure) by every module.
  void checkRanges(const sections::Module& module);
  std::int64_t fillFund(SQLite::Statement& insert, std::int64_t fund, const QDate& start,
                        const std::vector<double>& price);

  ImportContext& mContext;
  SQLite::Database& mDb;
  Task& mTask;
  ImportRecord* mRecord;
  SectionRecord mCurrent;        // the counts of the module under way
  SectionStarts mSectionStarts;  // of the main file
  bool mRangesChecked = false;
  QString mOverlap;  // why the file was refused, once checked
};
