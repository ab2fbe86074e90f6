#include "import/importer.h"

#include "import/page_cache.h"
#include "import/section_reader.h"

#include <QFileInfo>

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <exception>
#include <optional>

namespace {

// While installed, a stop asked from outside interrupts a running statement within some ten
// thousand virtual-machine steps, so that a long SQL block does not hold up the closing window.
class StopHandler {
 public:
  StopHandler(SQLite::Database& db, Task& task) : mHandle(db.getHandle()) {
    sqlite3_progress_handler(mHandle, 10000, &StopHandler::check, &task);
  }
  ~StopHandler() { sqlite3_progress_handler(mHandle, 0, nullptr, nullptr); }
  StopHandler(const StopHandler&) = delete;
  StopHandler& operator=(const StopHandler&) = delete;

 private:
  static int check(void* task) { return static_cast<Task*>(task)->StopRequested() ? 1 : 0; }
  sqlite3* mHandle;
};

}  // namespace

std::vector<QByteArrayView> Importer::beginMarkers() {
  std::vector<QByteArrayView> markers = {kFundLookupBegin, kSharePriceBegin};
  for (const SqlBlock& block : kSqlBlocks) markers.emplace_back(block.begin);
  return markers;
}

Importer::Importer(LoadState& state, SQLite::Database& dbmarvolt, Task& task_down)
    : mState(state), mDb(dbmarvolt), mTask(task_down), mSectionStarts(beginMarkers()) {}

bool Importer::runModule(const Module& module, const std::function<void(SectionReader&)>& work) {
  bool failed = true;
  QString failure;
  {
    std::optional<SQLite::Transaction> transaction;
    StopHandler stopHandler(mDb, mTask);
    try {
      SectionReader reader(mState.f_main_file, mTask, module.section, mSectionStarts);
      transaction.emplace(mDb, SQLite::TransactionBehavior::IMMEDIATE);
      work(reader);
      transaction->commit();
      failed = false;
    } catch (const ModuleFailure& f) {
      failure = f.message;
    } catch (const SQLite::Exception& e) {
      failure = databaseError(module.errorPrefix, e);
    } catch (const std::exception& e) {
      failure = QStringLiteral("Внутренняя ошибка при загрузке раздела \"%1\": %2.")
                    .arg(module.section, QString::fromLocal8Bit(e.what()));
    }
  }  // the transaction, unless committed, is rolled back here

  if (!failed) {
    // Only now: the message must never announce a section that did not reach the database.
    mState.set_progress(module.progress, module.success);
    mTask.UpdateUI();
    return true;
  }
  // The window is closing: whoever stopped the run tells the user.
  if (mTask.StopRequested()) throw TaskStopped{};
  mState.set_failure(failure);
  mTask.UpdateUI();
  mTask.Stop();
  return false;
}

void Importer::m_main_dwn_proc() {
  struct Step {
    const char16_t* text;
    double progress;
    bool (Importer::*module)();
  };
  // The texts count twelve modules; the rating comes as "12+".
  static const Step kSteps[] = {
      {u"1/12 Загружается модуль \"Список линий/фондов\".", 0, &Importer::m_fund_lookup},
      {u"2/12 Загружается модуль \"Цены линий/фондов\".", 1 * 100.0 / 12, &Importer::m_share_price},
      {u"3/12 Загружается модуль \"Персональные данные консультантов Dravik Holding\".",
       2 * 100.0 / 12, &Importer::m_adv_personal},
      {u"4/12 Загружается модуль \"Карьерные данные консультантов Dravik Holding\".",
       3 * 100.0 / 12, &Importer::m_adv_career},
      {u"5/12 Загружается модуль \"Дерево консультантов Dravik Holding\".", 4 * 100.0 / 12,
       &Importer::m_adv_treeview},
      {u"6/12 Загружается модуль \"Детали комиссионых консультантов Dravik Holding\".",
       5 * 100.0 / 12, &Importer::m_adv_comm_details},
      {u"7/12 Загружается модуль \"Детали резервных счетов консультантов Dravik Holding\".",
       6 * 100.0 / 12, &Importer::m_adv_money},
      {u"8/12 Загружается модуль \"Сервисы/клиенты консультанта Dravik Holding\".", 7 * 100.0 / 12,
       &Importer::m_prod_sell},
      {u"9/12 Загружается модуль \"Распределение активов в портфелях клиентов Dravik Holding\".",
       8 * 100.0 / 12, &Importer::m_asset_alloc},
      {u"10/12 Загружается модуль \"Титульные данные клиентов инвестиционных счетов Dravik "
       u"Holding\".",
       9 * 100.0 / 12, &Importer::m_dop_invest},
      {u"11/12 Загружается модуль \"Исторические данные клиентов инвестиционных счетов Dravik "
       u"Holding\".",
       10 * 100.0 / 12, &Importer::m_history_invest},
      {u"12/12 Загружается модуль \"Данные наследников клиентов инвестиционных счетов Dravik "
       u"Holding\".",
       11 * 100.0 / 12, &Importer::m_inherit_invest},
      {u"12+/12 Загружается модуль \"Рейтинг консультантов Dravik Holding\".", 100,
       &Importer::m_rating},
  };
  // For the length of the load: the pages its transactions change stay in memory until the commit.
  LargerPageCache cache(mDb, importCacheKib(QFileInfo(mState.f_main_file).size()));
  for (const Step& step : kSteps) {
    mState.set_progress(step.progress, QString::fromUtf16(step.text));
    mTask.UpdateUI();
    if (!(this->*step.module)()) return;
  }
}
