#pragma once

// The user texts the tests compare: status lines, message boxes, the load's console and its
// journal. Each is written here once, from the program's requirements and never from its sources,
// so a text changed in the program fails the tests until it is changed here too, and only here.

#include "support/specified.h"

#include <QString>
#include <QStringList>

namespace specified {

// The line break inside the program's texts: the platform's own end-of-line sequence.
#ifdef _WIN32
inline const QString kEol = QStringLiteral("\r\n");
#else
inline const QString kEol = QStringLiteral("\n");
#endif

// A message box as the program shows it: its title, an empty line, then its lines.
inline QString box(const QString& title, const QStringList& body) {
  return (QStringList{title, QString()} + body).join(kEol);
}

// The window's own texts before any load.
inline const QStringList kPasswordLabel = {QStringLiteral("Введите пароль:"),
                                           QStringLiteral("(как зарегистрированы"),
                                           QStringLiteral("на сайте Dravik Holding)")};
inline const QStringList kAccessCodeLabel = {QStringLiteral("Введите код доступа:"),
                                             QStringLiteral("(который вам прислали"),
                                             QStringLiteral("из офиса Dravik Holding)")};
inline const QString kDownloadButton = QStringLiteral("Загрузить данные из файла");
inline const QString kCloseButton = QStringLiteral("Закрыть");
inline const QString kFirstStatus = QStringLiteral(
    "Щелкните на кнопку \"Загрузить данные из файла\", чтобы начать процесс загрузки информации в "
    "базу данных Marvolt");
inline const QStringList kInstructions = {
    QStringLiteral(
        "1. Введите пароль, который вы используете для входа на портал/сайт Dravik Holding."),
    QStringLiteral("2. Введите код доступа, который вам прислали из офиса Dravik Holding. Код "
                   "доступа всегда разный для каждого отдельного случая."),
    QStringLiteral("3. Щелкните на кнопку \"Загрузить данные из файла\"."),
    QStringLiteral("4. В открывшемся системном проводнике файлов найдите файл, который прислали из "
                   "офис Dravik Holding, выберите его и щелкните на кнопку \"Открыть\"."),
    QStringLiteral("5. Следите за загрузкой данных, пока процесс не завершится. Он может занять от "
                   "1 до 5 минут."),
    QStringLiteral("6. В случае сбоев, сообщие в Dravik Holding."),
    QString(),
    QStringLiteral("Примечание. Программа загружает данные в вашу базу данных, которая должна "
                   "находится в программной папке по тропе C:/Applications/Marvolt. Если основная "
                   "программа Marvolt установлена на типовым образом, обратитесь в Dravik Holding, "
                   "как правильно загрузить данные в таком исключительном случае."),
};
// The first two lines of the description beside the logo (an empty line and a note follow).
inline const QStringList kDescription = {
    QStringLiteral(
        "Загрузка данных по клиентам и консультантам из полученного из Dravik Holding файла."),
    QStringLiteral("Загружаются все данные кроме: (1) библиотеки и (2) флаеров по упраляемым "
                   "портфелям.")};

// Message box titles.
inline const QString kFailedTitle = QStringLiteral("Сбой");
inline const QString kWrongInputTitle = QStringLiteral("Неверные исходные данные");
inline const QString kRunFailedTitle = QStringLiteral("Сбой загрузки данных");

// The empty fields of the window.
inline const QString kNoPasswordTitle = QStringLiteral("Не указан пароль");
inline const QStringList kNoPassword = {
    QStringLiteral("Вы не указали пароль. Укажите пароль и повторите транзакцию."),
    QStringLiteral(
        "Вы должны использовать пароль, который применяется вами для входа в персональный "
        "кабинет портала облачного Marvolt или сайта www.dravik-holding.ru.")};
inline const QString kNoAccessCodeTitle = QStringLiteral("Не указан код доступа");
inline const QStringList kNoAccessCode = {
    QStringLiteral("Вы не указали код доступа. Укажите код доступа и повторите транзакцию."),
    QStringLiteral("Вам нужно указать код доступа, который вы получили в письме от Dravik Holding. "
                   "Помните, что при каждом получении нового файла загрузки данных вам будет "
                   "присылаться новый код доступа.")};

// The dialogs that find the Marvolt folder and the load file, and their status lines.
inline const QString kFolderNotFound = QStringLiteral("Не найдена папка Marvolt");
inline const QString kCancelLoadButton = QStringLiteral("Отменить транзакцию загрузки");
inline const QString kFindFolderButton = QStringLiteral("Искать папку Marvolt");
inline const QString kFindLoadFile = QStringLiteral("Найдите загрузочный файл");
inline const QString kFindLoadFileButton = QStringLiteral("Найти загрузочный файл");
inline const QString kFolderNotPicked =
    QStringLiteral("Загрузка отменена: папка Marvolt не выбрана.");
inline const QString kLoadFileNotPicked =
    QStringLiteral("Загрузка отменена: загрузочный файл не выбран.");

// The database of the picked folder.
inline const QString kDbNotFoundTitle = QStringLiteral("Не найден файл БД");
inline const QString kDbNotConnected = QStringLiteral("База данных не подключена.");
inline const QString kConnectFailedTitle = QStringLiteral("Сбой подключения БД.");
inline const QString kConnectFailed = QStringLiteral(
    "Перезапустите программу по-новой. В случае, если проблема с подключением продолжится, "
    "обратитесь в службу поддержки Dravik Holding.");
inline const QString kNoDatabaseTitle = QStringLiteral("Отсутствует база данных");
inline const QString kNoDatabase = QStringLiteral(
    "В основной программе Marvolt отсутствует база данных или база данных поврждена. Возможные "
    "причины: (1) Не корректная инсталляция программы, если вы впервые ее инсталлируете на данном "
    "компьютере. Попробуйте повторить инсталляцию.(2) Вы меняли пользовательскую базу данных и не "
    "вернули оригинальную базу данных.Запустите основную программу Marvolt и проверьте, работает "
    "ли она правильно.");

// Databases the load refuses to write, each a whole message box, by the paths and the account
// they name.
inline QString dbReadOnlyBox(const QString& dbFile) {
  return box(
      QStringLiteral("База данных доступна только для чтения"),
      {QStringLiteral("Файл базы данных %1 доступен этой учетной записи только для чтения, и "
                      "программа не может записать в него данные.")
           .arg(dbFile),
       QStringLiteral("Разрешите запись (при необходимости с помощью администратора "
                      "компьютера) и повторите транзакцию.")});
}
inline QString dbFolderReadOnlyBox(const QString& dbFolder) {
  return box(QStringLiteral("Папка базы данных доступна только для чтения"),
             {QStringLiteral("В папку базы данных %1 эта учетная запись не может записывать, а при "
                             "загрузке программа создает в ней журнал изменений базы данных.")
                  .arg(dbFolder),
              QStringLiteral("Разрешите запись (при необходимости с помощью администратора "
                             "компьютера) и повторите транзакцию.")});
}
inline QString dbForeignOwnerBox(const QString& dbFile, const QString& account) {
  return box(QStringLiteral("База данных принадлежит другой учетной записи"),
             {QStringLiteral("Файл базы данных %1 принадлежит учетной записи %2, а не вашей. Его "
                             "мог подменить другой пользователь компьютера, поэтому программа не "
                             "загружает в него данные.")
                  .arg(dbFile, account),
              QStringLiteral("Проверьте базу данных с помощью администратора компьютера и "
                             "повторите транзакцию.")});
}
inline QString dbFolderOpenBox(const QString& dbFolder) {
  return box(QStringLiteral("В папку базы данных может писать любая учетная запись"),
             {QStringLiteral("В папку базы данных %1 может записывать любая учетная запись "
                             "компьютера, и другой пользователь мог бы подменить базу данных.")
                  .arg(dbFolder),
              QStringLiteral("Запретите запись в эту папку другим учетным записям (при "
                             "необходимости с помощью администратора компьютера) и повторите "
                             "транзакцию.")});
}
inline QString foreignJournalBox(const QString& journal) {
  return box(QStringLiteral("Чужой журнал изменений базы данных"),
             {QStringLiteral("Рядом с базой данных лежит %1 — не обычный файл журнала изменений "
                             "этой учетной записи. Его мог положить другой пользователь "
                             "компьютера, поэтому программа не подключается к базе данных.")
                  .arg(journal),
              QStringLiteral("Удалите этот файл с помощью администратора компьютера и повторите "
                             "транзакцию.")});
}

// Another load of the same folder, and the lock file that tells.
inline const QString kLoadRunningTitle = QStringLiteral("Загрузка уже идет");
inline const QStringList kLoadRunning = {
    QStringLiteral("Другая копия программы уже загружает данные в эту папку Marvolt."),
    QStringLiteral("Дождитесь окончания той загрузки и повторите транзакцию.")};
inline const QString kCheckFolderRights =
    QStringLiteral("Проверьте права доступа к папке Marvolt и повторите транзакцию.");
inline const QString kLockNotMade =
    QStringLiteral("Не удалось создать файл блокировки DwnTemp.lock в папке Marvolt.");
inline const QString kNoDiskSpace = QStringLiteral(
    "На диске нет свободного места. Освободите место на диске и повторите транзакцию.");
inline const QString kRetryOrAskAdmin = QStringLiteral(
    "Повторите транзакцию. Если сбой повторится, обратитесь к администратору компьютера.");
// A lock file that is not the program's, owned by `account`.
inline QString lockUnusable(const QString& account) {
  return QStringLiteral(
             "Файл блокировки DwnTemp.lock в папке Marvolt нельзя использовать: это не обычный "
             "файл, или программа не может его открыть. Его владелец — пользователь %1.")
      .arg(account);
}
inline const QString kRemoveLockFile = QStringLiteral(
    "Удалите этот файл (при необходимости с помощью администратора компьютера) и повторите "
    "транзакцию.");
inline const QStringList kTempFolderForeign = {
    QStringLiteral(
        "Временная папка DwnTemp в папке Marvolt создана другим пользователем или открыта "
        "для других пользователей, и программа не смогла ее удалить."),
    QStringLiteral("Удалите папку DwnTemp вручную (при необходимости с помощью администратора "
                   "компьютера) и повторите транзакцию.")};

// The run: its status lines, its end, and its failures.
inline const QString kRunBegins = QStringLiteral("Начинается процесс загрузки данных из файла");
inline const QString kRunBeginsFormat2 =
    QStringLiteral("Начинается процесс загрузки данных из файла формата 2");
inline const QString kStopping =
    QStringLiteral("Загрузка прерывается, дождитесь отмены изменений...");
inline const QString kStoppedNothingWritten =
    QStringLiteral("Загрузка прервана: программа закрывается. В базу данных ничего не записано.");
inline const QString kStoppedRolledBack = QStringLiteral(
    "Загрузка прервана: программа закрывается. Изменения незавершенного модуля отменены.");
inline const QString kNoConnection =
    QStringLiteral("Нет подключения к базе данных Marvolt. Повторите транзакцию.");
inline const QString kTempNotRemovedTitle = QStringLiteral("Ошибка удаления временных файлов");
inline const QString kTempNotRemoved = QStringLiteral(
    "Случился сбой удаления временных файлов. Если вы достаточно компетентны, то рекомендуем "
    "удалить эту временную папку вручную.");
inline const QString kLoadFileNotRemovedTitle =
    QStringLiteral("Ошибка удаления загрузочного файла");
inline const QString kUnexpectedPrefix = QStringLiteral("Непредвиденный сбой загрузки данных: ");
inline const QString kUnknownError = QStringLiteral("неизвестная ошибка.");
inline const QString kOutOfMemory = QStringLiteral(
    "Не хватило памяти для загрузки данных. Закройте другие программы и повторите транзакцию.");

// The failures of the first two sections' own checks.
inline const QString kFundCheckFailed = QStringLiteral(
    "Сбой проверки данных линий Dravik. Повторите позже и/или сообщие в Dravik о таком сбое.");
inline const QString kPriceInsertPrefix = QStringLiteral("Ошибка добавления цен паев линий в БД: ");

// The load file's own faults, by section name (without quotes) and marker.
inline QString sectionMissing(const QString& section, const QString& begin) {
  return QStringLiteral("В файле загрузки нет раздела \"%1\": не найдена строка \"%2\".")
      .arg(section, begin);
}
inline QString sectionUnfinished(const QString& section, const QString& end) {
  return QStringLiteral("Раздел \"%1\" файла загрузки не закончен: не найдена строка \"%2\".")
      .arg(section, end);
}
// A fault of line `line` of `section`, explained by `why` (one of the reasons below).
inline QString lineFault(const QString& section, int line, const QString& why) {
  return QStringLiteral("Ошибка в разделе \"%1\" файла загрузки, строка %2: %3.")
      .arg(section)
      .arg(line)
      .arg(why);
}
// A section whose begin marker stands inside another section (lines `from`–`to`).
inline QString sectionInside(const QString& section, int line, const QString& outer, int from,
                             int to) {
  return QStringLiteral(
             "Файл загрузки поврежден: раздел \"%1\" начинается в строке %2, внутри "
             "раздела \"%3\" (строки %4–%5).")
      .arg(section)
      .arg(line)
      .arg(outer)
      .arg(from)
      .arg(to);
}
inline const QString kTooFewFields = QStringLiteral("меньше трёх полей, разделённых \";;\"");
inline const QString kFundNotInteger = QStringLiteral("номер фонда не является целым числом");
inline const QString kBadDay = QStringLiteral("дата не записана как ГГГГ-ММ-ДД или такого дня нет");
inline const QString kPriceNotNumber = QStringLiteral("цена не является числом");
inline const QString kFutureDay =
    QStringLiteral("дата цены позже сегодняшнего дня; проверьте дату, установленную на компьютере");
inline const QString kNotUtf8 = QStringLiteral("текст не в кодировке UTF-8");
inline const QString kNulCharacter = QStringLiteral("недопустимый нулевой символ");

// The summary that ends the console's output and each journal entry ("\n" line breaks).
inline const QString kSummaryFinished = QStringLiteral("Итог загрузки: завершена");
inline const QString kSummaryFailed = QStringLiteral("Итог загрузки: сбой");
inline const QString kSummaryStopped = QStringLiteral("Итог загрузки: прервана");
inline const QString kImportNotBegun = QStringLiteral("  Импорт не начинался.");
inline const QString kSummaryFormat2 = QStringLiteral("  Загрузочный файл: формат 2.");
inline const QString kJournalMessage = QStringLiteral("Сообщение: ");
inline const QString kSummaryTime = QStringLiteral("Время: ");
// A section's line in the summary: its state first, then its counts.
inline const QString kSectionLoaded = QStringLiteral("загружен");
inline const QString kSectionRolledBack = QStringLiteral("изменения раздела отменены");
inline QString sectionsNotLoaded(int notLoaded, int total) {
  return QStringLiteral("  Разделов не загружалось: %1 из %2.").arg(notLoaded).arg(total);
}
inline const QString kCheckPasses = QStringLiteral("Итог: загрузка пройдет все проверки.");
inline const QString kCheckWillNotStart = QStringLiteral("Итог: загрузка не начнется.");
// The check's verdict on a file that stops at line `line`, in `section`; the sections before it
// are named only when there are any.
inline QString checkStopsAt(int section, int line) {
  const QString stop = QStringLiteral("Итог: загрузка остановится на разделе \"%1\" (строка %2).")
                           .arg(name(section))
                           .arg(line);
  return section == 0 ? stop : stop + QStringLiteral(" Разделы до него будут загружены.");
}
inline const QString kCheckBegins =
    QStringLiteral("Проверяется загрузочный файл; в базу данных ничего не записывается.");
inline const QString kCheckBeginsFormat2 =
    QStringLiteral("Проверяется загрузочный файл формата 2; в базу данных ничего не записывается.");
// The check's verdict on a header whose secrets match, with its start date (YYYY-MM-DD).
inline QString checkHeaderGood(const QString& startDate) {
  return QStringLiteral("Заголовок: код доступа и пароль верны, дата начала загрузки %1.")
      .arg(startDate);
}
inline const QString kFormat2Verified =
    QStringLiteral("Загрузочный файл: формат 2, код доступа подходит, файл не изменен.");

// The headings of both tools' --help, in the order they come.
inline const QByteArray kHelpUsage = QByteArrayLiteral("Использование: ");
inline const QByteArray kHelpOptions = QByteArrayLiteral("Параметры:\n");
inline const QByteArray kHelpArguments = QByteArrayLiteral("Аргументы:\n");

}  // namespace specified
