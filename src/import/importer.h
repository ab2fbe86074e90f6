#pragma once

#include "import/section_starts.h"
#include "load/load_state.h"
#include "task/task.h"

#include <QString>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <vector>

class SectionReader;

// The thirteen import modules and their sequence. Runs on task_down's worker thread with the
// load's state, the open Marvolt connection and the task handed in.
class Importer {
 public:
  Importer(LoadState& state, SQLite::Database& dbmarvolt, Task& task_down);

  // The whole import: thirteen modules in their fixed order, stopping at the first failure.
  void m_main_dwn_proc();

  bool m_fund_lookup();
  bool m_share_price();
  void m_ajust_share_prices();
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
  // What tells one module from another in its messages and progress.
  struct Module {
    QString section;      // the section's name in failure texts
    QString success;      // the success message
    QString errorPrefix;  // for database errors that have no message of their own
    double progress;      // bar_percent after success
  };
  // The begin markers of the two data sections (the SQL blocks' are in kSqlBlocks).
  static constexpr const char* kFundLookupBegin = "fund_lookup DATA";
  static constexpr const char* kSharePriceBegin = "share_price DATA";
  // One of the eleven sections of SQL text: its markers and its module's texts.
  struct SqlBlock {
    const char* begin;  // found anywhere in a line and in any letter case
    const char* end;
    Module module;
  };
  static const SqlBlock kSqlBlocks[11];
  static std::vector<QByteArrayView> beginMarkers();  // of all thirteen sections

  // One module: opens the main file, runs `work` inside an IMMEDIATE transaction and commits; on
  // success shows the module's message and progress, on failure rolls back, shows the failure and
  // stops the task. A stop asked from outside ends it as a stop, without a message.
  bool runModule(const Module& module, const std::function<void(SectionReader&)>& work);
  bool runSqlBlock(const SqlBlock& block);  // the routine of all eleven

  LoadState& mState;
  SQLite::Database& mDb;
  Task& mTask;
  SectionStarts mSectionStarts;  // of the main file, found as the modules go
};
