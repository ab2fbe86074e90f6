#include "import/importer.h"
#include "import/section_reader.h"

#include <QByteArray>

#include <sqlite3.h>

namespace {

// The company's SQL runs inside the module's transaction and may neither end it nor open
// savepoints of its own, so that a block is stored whole or not at all.
class TransactionStatementsRefused {
 public:
  explicit TransactionStatementsRefused(SQLite::Database& db) : mHandle(db.getHandle()) {
    sqlite3_set_authorizer(mHandle, &TransactionStatementsRefused::authorize, nullptr);
  }
  ~TransactionStatementsRefused() { sqlite3_set_authorizer(mHandle, nullptr, nullptr); }
  TransactionStatementsRefused(const TransactionStatementsRefused&) = delete;
  TransactionStatementsRefused& operator=(const TransactionStatementsRefused&) = delete;

 private:
  static int authorize(void*, int action, const char*, const char*, const char*, const char*) {
    return (action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) ? SQLITE_DENY : SQLITE_OK;
  }
  sqlite3* mHandle;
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
    QByteArray body;
    if (!containsMarker(reader.next(end), end)) {
      // Each line is tested for the end marker once.
      for (QByteArrayView line; !containsMarker(line = reader.next(end), end);) {
        // SQLite would take a NUL byte for the end of the text and quietly drop the rest.
        if (line.contains('\0')) reader.failLine(QStringLiteral("недопустимый нулевой символ"));
        // Empty lines before the first statement line are dropped.
        if (!body.isEmpty()) body.append('\n');
        if (line.isValidUtf8())
          body.append(line);
        else
          body.append(QString::fromUtf8(line).toUtf8());
      }
    }
    TransactionStatementsRefused refused(mDb);
    mDb.exec(body.constData());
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
