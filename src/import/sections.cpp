#include "import/sections.h"

namespace sections {

std::vector<QByteArrayView> beginMarkers() {
  std::vector<QByteArrayView> markers;
  for (const Section& section : kAll) markers.emplace_back(section.begin);
  return markers;
}

const Section kAll[kCount] = {
    // The end markers hold the begin markers: a first line with the end marker opens and closes
    // the section.
    {"fund_lookup DATA",
     "END fund_lookup DATA",
     {QStringLiteral("Список линий/фондов"),
      QStringLiteral("Данные списка линий и фондов загружены/обновлены успешно."),
      QStringLiteral("Ошибка добавления новой линии в БД: "), 1 * 100.0 / 12},
     "1/12"},
    {"share_price DATA",
     "END share_price DATA",
     {QStringLiteral("Цены линий/фондов"),
      QStringLiteral("Данные цен линий и фондов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки цен паев линии Dravik в БД: "), 2 * 100.0 / 12},
     "2/12"},
    {"Table adv_personal OK",
     "END adv_personal DATA",
     {QStringLiteral("Персональные данные консультантов Dravik Holding"),
      QStringLiteral("Данные персональных данных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки персональных данных консультантов в БД: "), 3 * 100.0 / 12},
     "3/12"},
    // Its end marker is the tree view's begin marker: one line closes this block and opens that.
    {"Table adv_career DATA",
     "Table treeview DATA",
     {QStringLiteral("Карьерные данные консультантов Dravik Holding"),
      QStringLiteral("Данные карьерных данных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки карьерных данных консультантов в БД: "), 4 * 100.0 / 12},
     "4/12"},
    {"Table treeview DATA",
     "End adv_career DATA and treeview",
     {QStringLiteral("Дерево консультантов Dravik Holding"),
      QStringLiteral("Данные дерева консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных дерева консультантов в БД: "), 5 * 100.0 / 12},
     "5/12"},
    {"Table adv_comm_details DATA",
     "End adv_comm_details DATA",
     {QStringLiteral("Детали комиссионых консультантов Dravik Holding"),
      QStringLiteral("Данные деталей комиссионных консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных деталей комиссионных консультантов в БД: "),
      6 * 100.0 / 12},
     "6/12"},
    {"Table adv_money DATA",
     "End adv_money DATA",
     {QStringLiteral("Детали резервных счетов консультантов Dravik Holding"),
      QStringLiteral("Данные резервных счетов консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных резервных счетов консультантов в БД: "),
      7 * 100.0 / 12},
     "7/12"},
    {"Table prod_sell DATA",
     "End prod_sell",
     {QStringLiteral("Сервисы/клиенты консультанта Dravik Holding"),
      QStringLiteral("Данные сервисов/клиентов консультанта загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных сервисов/клиентов консультанта в БД: "),
      8 * 100.0 / 12},
     "8/12"},
    {"Table asset_alloc DATA",
     "End Asset Alloc DATA",
     {QStringLiteral("Распределение активов в портфелях клиентов Dravik Holding"),
      QStringLiteral(
          "Данные Распределения активов в портфелях клиентов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки данных Распределения активов в портфелях клиентов в БД: "),
      9 * 100.0 / 12},
     "9/12"},
    {"Table dop_invest DATA",
     "End dop_invest DATA",
     {QStringLiteral("Титульные данные клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Титульные данные клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Титульных данных клиентов инвестиционных счетов в БД: "),
      10 * 100.0 / 12},
     "10/12"},
    {"Table history_invest DATA",
     "End History Invest DATA",
     {QStringLiteral("Исторические данные клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Исторические данные клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Исторических данных клиентов инвестиционных счетов в БД: "),
      11 * 100.0 / 12},
     "11/12"},
    {"Table inherit_invest OK",
     "End Inherit Invest DATA",
     {QStringLiteral("Данные наследников клиентов инвестиционных счетов Dravik Holding"),
      QStringLiteral(
          "Данные наследников клиентов инвестиционных счетов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Данных наследников клиентов инвестиционных счетов в БД: "),
      12 * 100.0 / 12},
     "12/12"},
    {"Table rating OK",
     "End rating DATA",
     {QStringLiteral("Рейтинг консультантов Dravik Holding"),
      QStringLiteral("Данные рейтинга консультантов загружены/обновлены успешно."),
      QStringLiteral("Ошибка обработки Данных рейтинга консультантов в БД: "), 100},
     "12+/12"},
};

QString internalError(const QString& section, const std::exception& e) {
  return QStringLiteral("Внутренняя ошибка при загрузке раздела \"%1\": %2.")
      .arg(section, QString::fromLocal8Bit(e.what()));
}

}  // namespace sections
