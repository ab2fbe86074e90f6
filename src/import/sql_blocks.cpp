#include "import/importer.h"
#include "import/section_reader.h"

#include <QByteArray>

#include <sqlite3.h>

namespace {

// The company's SQL runs inside the module's transaction and stays there and in this database:
// it may neither end the transaction nor attach other files nor change the connection's settings,
// so that a block is stored whole or not at all. Savepoints nest inside the transaction (a RELEASE
// or ROLLBACK TO never ends it while it is open) and are the block's own business.
class BlockSandbox {
 public:
  explicit BlockSandbox(SQLite::Database& db) : mHandle(db.getHandle()) {
    sqlite3_set_authorizer(mHandle, &BlockSandbox::authorize, nullptr);
    // Whatever the authorizer does not see must still not damage the file or leave it.
    mDefensive = setOption(SQLITE_DBCONFIG_DEFENSIVE, 1);
    // fts3_tokenizer() with two arguments registers a tokenizer by a raw pointer: any code
    // could run.
    mFts3Tokenizer = setOption(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0);
    // Nothing here ever turns it on; it stays off for good.
    sqlite3_enable_load_extension(mHandle, 0);
  }
  ~BlockSandbox() {
    setOption(SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, mFts3Tokenizer);
    setOption(SQLITE_DBCONFIG_DEFENSIVE, mDefensive);
    sqlite3_set_authorizer(mHandle, nullptr, nullptr);
  }
  BlockSandbox(const BlockSandbox&) = delete;
  BlockSandbox& operator=(const BlockSandbox&) = delete;

 private:
  // Runs for every statement prepared, so it stays a switch on the action.
  static int authorize(void*, int action, const char* name, const char* value, const char*,
                       const char*) {
    switch (action) {
      case SQLITE_TRANSACTION:
      case SQLITE_ATTACH:
      case SQLITE_DETACH:
        return SQLITE_DENY;
      case SQLITE_PRAGMA:
        return readByTableModules(name, value) ? SQLITE_OK : SQLITE_DENY;
      default:
        return SQLITE_OK;
    }
  }
  // SQLite's full-text and R-tree tables read these two with statements of their own, which pass
  // through the authorizer as well; refusing them would refuse every use of such a table.
  static bool readByTableModules(const char* name, const char* value) {
    return value == nullptr && name != nullptr &&
           (sqlite3_stricmp(name, "page_size") == 0 || sqlite3_stricmp(name, "data_version") == 0);
  }
  // Sets a connection option; returns its value before.
  int setOption(int option, int value) {
    int old = 0;
    sqlite3_db_config(mHandle, option, -1, &old);
    if (old != value) sqlite3_db_config(mHandle, option, value, nullptr);
    return old;
  }

  sqlite3* mHandle;
  int mDefensive = 0;
  int mFts3Tokenizer = 0;
};

enum Block {
  kAdvPersonal,
  kAdvCareer,
  kAdvTreeview,
  kAdvCommDetails,
  kAdvMoney,
  kProdSell,
  kAssetAlloc,
  kDopInvest,
  kHistoryInvest,
  kInheritInvest,
  kRating,
};

}  // namespace

const Importer::SqlBlock Importer::kSqlBlocks[] = {
    {"Table adv_personal OK",
     "END adv_personal DATA",
     {QStringLiteral("Персональные данные консультантов Dravik Holding"),
      QStringLiteral("Данные персональных данных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки персональных данных консультантов в БД: "), 3 * 100.0 / 12}},
    // Its end marker is the tree view's begin marker: one line closes this block and opens that.
    {"Table adv_career DATA",
     "Table treeview DATA",
     {QStringLiteral("Карьерные данные консультантов Dravik Holding"),
      QStringLiteral("Данные карьерных данных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки карьерных данных консультантов в БД: "), 4 * 100.0 / 12}},
    {"Table treeview DATA",
     "End adv_career DATA and treeview",
     {QStringLiteral("Дерево консультантов Dravik Holding"),
      QStringLiteral("Данные дерева консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных дерева консультантов в БД: "), 5 * 100.0 / 12}},
    {"Table adv_comm_details DATA",
     "End adv_comm_details DATA",
     {QStringLiteral("Детали комиссионых консультантов Dravik Holding"),
      QStringLiteral("Данные деталей комиссионных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных деталей комиссионных консультантов в БД: "),
      6 * 100.0 / 12}},
    {"Table adv_money DATA",
     "End adv_money DATA",
     {QStringLiteral("Детали резервных счетов консультантов Dravik Holding"),
      QStringLiteral("Данные резервных счетов консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных резервных счетов консультантов в БД: "),
      7 * 100.0 / 12}},
    {"Table prod_sell DATA",
     "End prod_sell",
     {QStringLiteral("Сервисы/клиенты консультанта Dravik Holding"),
      QStringLiteral("Данные сервисов/клиентов консультанта загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных сервисов/клиентов консультанта в БД: "),
      8 * 100.0 / 12}},
    {"Table asset_alloc DATA",
     "End Asset Alloc DATA",
     {QStringLiteral("Распределение активов в портфелях клиентов Dravik Holding"),
      QStringLiteral(
          "Данные Распределения активов в портфелях клиентов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных Распределения активов в портфелях клиентов в БД: "),
      9 * 100.0 / 12}},
    {"Table dop_invest DATA",
     "End dop_invest DATA",
     {QStringLiteral("Титульные данные клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Титульные данные клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Титульных данных клиентов инвестиционных счетов в БД: "),
      10 * 100.0 / 12}},
    {"Table history_invest DATA",
     "End History Invest DATA",
     {QStringLiteral("Исторические данные клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Исторические данные клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Исторических данных клиентов инвестиционных счетов в БД: "),
      11 * 100.0 / 12}},
    {"Table inherit_invest OK",
     "End Inherit Invest DATA",
     {QStringLiteral("Данные наследников клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Данные наследников клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Данных наследников клиентов инвестиционных счетов в БД: "),
      12 * 100.0 / 12}},
    {"Table rating OK",
     "End rating DATA",
     {QStringLiteral("Рейтинг консультантов Dravik Holding"),
      QStringLiteral("Данные рейтинга консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Данных рейтинга консультантов в БД: "), 100}},
};

bool Importer::runSqlBlock(const SqlBlock& block) {
  return runModule(block.module, [this, &block](SectionReader& reader) {
    const QByteArrayView end(block.end);
    reader.seek(QByteArrayView(block.begin));
    // The line after the begin marker is never executed; it can only close the section.
    QByteArrayView line = reader.next(end);
    QByteArray body;
    while (!containsMarker(line, end)) {
      line = reader.next(end);
      if (containsMarker(line, end)) break;
      // SQLite would take a NUL byte for the end of the text and quietly drop the rest.
      if (line.contains('\0')) reader.failLine(QStringLiteral("недопустимый нулевой символ"));
      // Empty lines before the first statement line are dropped.
      if (!body.isEmpty()) body.append('\n');
      if (line.isValidUtf8())
        body.append(line);
      else
        body.append(QString::fromUtf8(line).toUtf8());
    }
    BlockSandbox sandbox(mDb);
    const sqlite3_int64 before = sqlite3_total_changes64(mDb.getHandle());
    mDb.exec(body.constData());
    mCurrent.changed = sqlite3_total_changes64(mDb.getHandle()) - before;
  });
}

bool Importer::m_adv_personal() { return runSqlBlock(kSqlBlocks[kAdvPersonal]); }
bool Importer::m_adv_career() { return runSqlBlock(kSqlBlocks[kAdvCareer]); }
bool Importer::m_adv_treeview() { return runSqlBlock(kSqlBlocks[kAdvTreeview]); }
bool Importer::m_adv_comm_details() { return runSqlBlock(kSqlBlocks[kAdvCommDetails]); }
bool Importer::m_adv_money() { return runSqlBlock(kSqlBlocks[kAdvMoney]); }
bool Importer::m_prod_sell() { return runSqlBlock(kSqlBlocks[kProdSell]); }
bool Importer::m_asset_alloc() { return runSqlBlock(kSqlBlocks[kAssetAlloc]); }
bool Importer::m_dop_invest() { return runSqlBlock(kSqlBlocks[kDopInvest]); }
bool Importer::m_history_invest() { return runSqlBlock(kSqlBlocks[kHistoryInvest]); }
bool Importer::m_inherit_invest() { return runSqlBlock(kSqlBlocks[kInheritInvest]); }
bool Importer::m_rating() { return runSqlBlock(kSqlBlocks[kRating]); }
