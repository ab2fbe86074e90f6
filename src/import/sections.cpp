/*
 * Defines the table of the thirteen sections in import order: each row's index, kind, begin and
 * end markers, and its module's texts. Compile-time checks hold the table to one row per enum
 * value, with row i carrying index i. From the table it derives the begin-marker list, the step
 * labels and announcements shown while modules run, and the text for internal errors.
 */
#include "import/sections.h"

#include <iterator>

namespace sections {

std::vector<QByteArrayView> beginMarkers() {
  std::vector<QByteArrayView> markers;
  // The views point into the table's string literals, which have static storage, so they outlive
  // any SectionStarts built from them.
  for (const Section& section : kAll) markers.emplace_back(section.begin);
  return markers;
}

constexpr Section kAll[] = {
    // The end markers hold the begin markers: a first line with the end marker opens and closes
    // the section.
    {kFundList,
     Kind::FundList,
     "fund_lookup DATA",
     "END fund_lookup DATA",
     {u"Список линий/фондов", u"Данные списка линий и фондов загружены/обновлены успешно.",
      u"Ошибка добавления новой линии в БД: "}},
    {kSharePrice,
     Kind::SharePrices,
     "share_price DATA",
     "END share_price DATA",
     {u"Цены линий/фондов", u"Данные цен линий и фондов загружены/обновлены успешно.",
      u"Ошибка обработки цен паев линии Dravik в БД: "}},
    {kAdvPersonal,
     Kind::SqlBlock,
     "Table adv_personal OK",
     "END adv_personal DATA",
     {u"Персональные данные консультантов Dravik Holding",
      u"Данные персональных данных консультантов загружены/обновлены успешно.",
      u"Ошибка обработки персональных данных консультантов в БД: "}},
    // Its end marker is the tree view's begin marker: one line closes this block and opens that.
    {kAdvCareer,
     Kind::SqlBlock,
     "Table adv_career DATA",
     "Table treeview DATA",
     {u"Карьерные данные консультантов Dravik Holding",
      u"Данные карьерных данных консультантов загружены/обновлены успешно.",
      u"Ошибка обработки карьерных данных консультантов в БД: "}},
    {kAdvTreeview,
     Kind::SqlBlock,
     "Table treeview DATA",
     "End adv_career DATA and treeview",
     {u"Дерево консультантов Dravik Holding",
      u"Данные дерева консультантов загружены/обновлены успешно.",
      u"Ошибка обработки данных дерева консультантов в БД: "}},
    {kAdvCommDetails,
     Kind::SqlBlock,
     "Table adv_comm_details DATA",
     "End adv_comm_details DATA",
     {u"Детали комиссионых консультантов Dravik Holding",
      u"Данные деталей комиссионных консультантов загружены/обновлены успешно.",
      u"Ошибка обработки данных деталей комиссионных консультантов в БД: "}},
    {kAdvMoney,
     Kind::SqlBlock,
     "Table adv_money DATA",
     "End adv_money DATA",
     {u"Детали резервных счетов консультантов Dravik Holding",
      u"Данные резервных счетов консультантов загружены/обновлены успешно.",
      u"Ошибка обработки данных резервных счетов консультантов в БД: "}},
    {kProdSell,
     Kind::SqlBlock,
     "Table prod_sell DATA",
     "End prod_sell",
     {u"Сервисы/клиенты консультанта Dravik Holding",
      u"Данные сервисов/клиентов консультанта загружены/обновлены успешно.",
      u"Ошибка обработки данных сервисов/клиентов консультанта в БД: "}},
    {kAssetAlloc,
     Kind::SqlBlock,
     "Table asset_alloc DATA",
     "End Asset Alloc DATA",
     {u"Распределение активов в портфелях клиентов Dravik Holding",
      u"Данные Распределения активов в портфелях клиентов загружены/обновлены успешно.",
      u"Ошибка обработки данных Распределения активов в портфелях клиентов в БД: "}},
    {kDopInvest,
     Kind::SqlBlock,
     "Table dop_invest DATA",
     "End dop_invest DATA",
     {u"Титульные данные клиентов инвестиционных счетов Dravik Holding",
      u"Титульные данные клиентов инвестиционных счетов загружены/обновлены успешно.",
      u"Ошибка обработки Титульных данных клиентов инвестиционных счетов в БД: "}},
    {kHistoryInvest,
     Kind::SqlBlock,
     "Table history_invest DATA",
     "End History Invest DATA",
     {u"Исторические данные клиентов инвестиционных счетов Dravik Holding",
      u"Исторические данные клиентов инвестиционных счетов загружены/обновлены успешно.",
      u"Ошибка обработки Исторических данных клиентов инвестиционных счетов в БД: "}},
    {kInheritInvest,
     Kind::SqlBlock,
     "Table inherit_invest OK",
     "End Inherit Invest DATA",
     {u"Данные наследников клиентов инвестиционных счетов Dravik Holding",
      u"Данные наследников клиентов инвестиционных счетов загружены/обновлены успешно.",
      u"Ошибка обработки Данных наследников клиентов инвестиционных счетов в БД: "}},
    {kRating,
     Kind::SqlBlock,
     "Table rating OK",
     "End rating DATA",
     {u"Рейтинг консультантов Dravik Holding",
      u"Данные рейтинга консультантов загружены/обновлены успешно.",
      u"Ошибка обработки Данных рейтинга консультантов в БД: "}},
};

// Each row stands where its index says.
constexpr bool inEnumOrder() {
  // Stops at the first row out of place, which makes the static_assert below fail the build.
  for (int i = 0; i < kCount; ++i)
    if (kAll[i].index != i) return false;
  return true;
}
// A missing or extra row would leave the table out of step with kCount.
static_assert(std::size(kAll) == kCount, "one row per section of the enum");
static_assert(inEnumOrder(), "the rows in the enum's order");

QString stepLabel(int index) {
  // With thirteen sections, kCountedSteps is 12.
  const QString counted = QString::number(kCountedSteps);
  // Index 2 gives "3/12", index 11 gives "12/12", and the last row, index 12, gives "12+/12".
  return index < kCountedSteps ? QString::number(index + 1) + u'/' + counted
                               : counted + QStringLiteral("+/") + counted;
}

QString announcement(int index) {
  // E.g. index 0 gives "1/12 Загружается модуль" followed by the fund list's name in quotes and a
  // full stop.
  return stepLabel(index) + QStringLiteral(" Загружается модуль \"") +
         kAll[index].module.section.toString() + QStringLiteral("\".");
}

QString internalError(QStringView section, const std::exception& e) {
  // what() is decoded with the local 8-bit encoding, not UTF-8.
  return QStringLiteral("Внутренняя ошибка при загрузке раздела \"%1\": %2.")
      .arg(section, QString::fromLocal8Bit(e.what()));
}

}  // namespace sections
