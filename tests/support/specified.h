#pragma once

// What the program must show and read, written here once for every test, from the program's
// requirements and not from its sources: a test that took these texts from src/ would pass with
// a wrong one. A section added to the load is a row added below (and its SQL in the demo's data).
// The other user texts, and the platform's line break inside them, are in specified_texts.h.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <iterator>

namespace specified {

// One section of the main file and the texts of the module that imports it.
struct Section {
  const char* name;         // in the status text before its module and in failure texts
  const char* begin;        // begin marker
  const char* end;          // end marker
  const char* success;      // cur_message once it is stored
  const char* errorPrefix;  // of its database failures
  const char* step;         // its place in the status text
  double before;            // bar_percent while its module runs
  double after;             // and once it is stored
  bool sqlBlock;            // run as SQL, not read as data lines
};

// In the order of the import.
inline constexpr Section kSections[] = {
    {"Список линий/фондов", "fund_lookup DATA", "END fund_lookup DATA",
     "Данные списка линий и фондов загружены/обновлены успешно.",
     "Ошибка добавления новой линии в БД: ", "1/12", 0, 8.333333333333334, false},
    {"Цены линий/фондов", "share_price DATA", "END share_price DATA",
     "Данные цен линий и фондов загружены/обновлены успешно.",
     "Ошибка обработки цен паев линии Dravik в БД: ", "2/12", 8.333333333333334, 16.666666666666668,
     false},
    {"Персональные данные консультантов Dravik Holding", "Table adv_personal OK",
     "END adv_personal DATA",
     "Данные персональных данных консультантов загружены/обновлены успешно.",
     "Ошибка обработки персональных данных консультантов в БД: ", "3/12", 16.666666666666668, 25,
     true},
    // Closed by the tree view's begin marker.
    {"Карьерные данные консультантов Dravik Holding", "Table adv_career DATA",
     "Table treeview DATA", "Данные карьерных данных консультантов загружены/обновлены успешно.",
     "Ошибка обработки карьерных данных консультантов в БД: ", "4/12", 25, 33.333333333333336,
     true},
    {"Дерево консультантов Dravik Holding", "Table treeview DATA",
     "End adv_career DATA and treeview", "Данные дерева консультантов загружены/обновлены успешно.",
     "Ошибка обработки данных дерева консультантов в БД: ", "5/12", 33.333333333333336,
     41.666666666666664, true},
    {"Детали комиссионых консультантов Dravik Holding", "Table adv_comm_details DATA",
     "End adv_comm_details DATA",
     "Данные деталей комиссионных консультантов загружены/обновлены успешно.",
     "Ошибка обработки данных деталей комиссионных консультантов в БД: ", "6/12",
     41.666666666666664, 50, true},
    {"Детали резервных счетов консультантов Dravik Holding", "Table adv_money DATA",
     "End adv_money DATA", "Данные резервных счетов консультантов загружены/обновлены успешно.",
     "Ошибка обработки данных резервных счетов консультантов в БД: ", "7/12", 50,
     58.333333333333336, true},
    {"Сервисы/клиенты консультанта Dravik Holding", "Table prod_sell DATA", "End prod_sell",
     "Данные сервисов/клиентов консультанта загружены/обновлены успешно.",
     "Ошибка обработки данных сервисов/клиентов консультанта в БД: ", "8/12", 58.333333333333336,
     66.66666666666667, true},
    {"Распределение активов в портфелях клиентов Dravik Holding", "Table asset_alloc DATA",
     "End Asset Alloc DATA",
     "Данные Распределения активов в портфелях клиентов загружены/обновлены успешно.",
     "Ошибка обработки данных Распределения активов в портфелях клиентов в БД: ", "9/12",
     66.66666666666667, 75, true},
    {"Титульные данные клиентов инвестиционных счетов Dravik Holding", "Table dop_invest DATA",
     "End dop_invest DATA",
     "Титульные данные клиентов инвестиционных счетов загружены/обновлены успешно.",
     "Ошибка обработки Титульных данных клиентов инвестиционных счетов в БД: ", "10/12", 75,
     83.33333333333333, true},
    {"Исторические данные клиентов инвестиционных счетов Dravik Holding",
     "Table history_invest DATA", "End History Invest DATA",
     "Исторические данные клиентов инвестиционных счетов загружены/обновлены успешно.",
     "Ошибка обработки Исторических данных клиентов инвестиционных счетов в БД: ", "11/12",
     83.33333333333333, 91.66666666666667, true},
    {"Данные наследников клиентов инвестиционных счетов Dravik Holding", "Table inherit_invest OK",
     "End Inherit Invest DATA",
     "Данные наследников клиентов инвестиционных счетов загружены/обновлены успешно.",
     "Ошибка обработки Данных наследников клиентов инвестиционных счетов в БД: ", "12/12",
     91.66666666666667, 100, true},
    {"Рейтинг консультантов Dravik Holding", "Table rating OK", "End rating DATA",
     "Данные рейтинга консультантов загружены/обновлены успешно.",
     "Ошибка обработки Данных рейтинга консультантов в БД: ", "12+/12", 100, 100, true},
};

inline constexpr int kCount = static_cast<int>(std::size(kSections));
// The SQL blocks are the rows from here on.
inline constexpr int kFirstSqlBlock = 2;
inline constexpr int kSqlBlocks = kCount - kFirstSqlBlock;

inline QString name(int section) { return QString::fromUtf8(kSections[section].name); }
// The status text before the module of `section` runs.
inline QString announcement(int section) {
  return QString::fromUtf8(kSections[section].step) + QStringLiteral(" Загружается модуль \"") +
         name(section) + QStringLiteral("\".");
}
inline QString success(int section) { return QString::fromUtf8(kSections[section].success); }
inline QString errorPrefix(int section) {
  return QString::fromUtf8(kSections[section].errorPrefix);
}

// The label and the message box once a load has finished.
inline const QString kFinished = QStringLiteral(
    "Загрузка данных завершена. Откройте программу Marvolt и проверьте загруженные данные.");
inline const QString kFinishedTitle = QStringLiteral("Загрузка завершена");

// The explanations of the load start's failures at the load file, line by line.
inline const QString kDecryptLine1 =
    QStringLiteral("Расшифровка файла не удалась. Проверьте код доступа и повторите транзакцию.");
inline const QString kDecryptLine2 =
    QStringLiteral("Если сбой повторится, обратитесь в Dravik Holding за уточнением кода доступа.");

inline const QString kWrongCodeLine1 = QStringLiteral("Вы указали неверный код доступа.");
inline const QString kWrongCodeLine2 = QStringLiteral(
    "Проверьте код доступа, который вам прислали из Dravik Holding и повторите транзакцию.");

inline const QString kWrongPwdLine1 = QStringLiteral("Вы указали неверный пароль.");
inline const QString kWrongPwdLine2 = QStringLiteral(
    "Укажите свой пароль, с которым вы входите в свой Персональный кабинет облачного Marvolt "
    "или на сайт www.dravik-holding.ru и повторите транзакцию.");

inline const QStringList kBadDate = {
    QStringLiteral("В загрузочном файле не указана верная дата начала загрузки данных."),
    QStringLiteral("Обратитесь в Dravik Holding за новым загрузочным файлом.")};
inline const QStringList kNoTempFolder = {
    QStringLiteral("Не удалось создать временную папку DwnTemp в папке Marvolt."),
    QStringLiteral("Проверьте права доступа к папке Marvolt и повторите транзакцию.")};
inline const QStringList kNotWritten = {
    QStringLiteral("Не удалось записать расшифрованный файл во временную папку DwnTemp."),
    QStringLiteral("Проверьте права доступа к папке Marvolt и свободное место на диске и повторите "
                   "транзакцию.")};

inline const QStringList kInTempFolder = {
    QStringLiteral("Загрузочный файл находится во временной папке DwnTemp, которую программа "
                   "использует для расшифровки."),
    QStringLiteral("Переместите загрузочный файл в другую папку и повторите транзакцию.")};
inline const QStringList kNotAuthentic = {
    QStringLiteral("Вы указали неверный код доступа, или загрузочный файл поврежден или изменен."),
    kWrongCodeLine2,
    QStringLiteral(
        "Если сбой повторится, обратитесь в Dravik Holding за новым загрузочным файлом.")};

}  // namespace specified
