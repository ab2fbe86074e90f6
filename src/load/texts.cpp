/*
 * Supplies the Russian texts that the user sees during loads, checks and database restores:
 * titles, message bodies given as lists of paragraphs, status lines and journal lines. Load
 * failures come from one static table keyed by LoadFailure, while database refusals are chosen by
 * a switch. The rest are small functions, some filling paths (shown with native separators) or
 * numbers into placeholders. Paragraphs that several messages share are kept once as constants.
 * runFailureText, outside the namespace, turns the exception that ended a run into the text shown
 * for it.
 */
#include "load/texts.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace texts {

namespace {

// Paragraphs shared by several messages below, built once when the program starts.
const QString kAllowWriting = QStringLiteral(
    "Разрешите запись (при необходимости с помощью администратора компьютера) и повторите "
    "транзакцию.");
const QString kAskForCode =
    QStringLiteral("Если сбой повторится, обратитесь в Dravik Holding за уточнением кода доступа.");
const QString kCheckCode = QStringLiteral(
    "Проверьте код доступа, который вам прислали из Dravik Holding и повторите транзакцию.");
const QString kFolderRights =
    QStringLiteral("Проверьте права доступа к папке Marvolt и повторите транзакцию.");
const QString kLockNotMade =
    QStringLiteral("Не удалось создать файл блокировки DwnTemp.lock в папке Marvolt.");
const QString kCancelHint = QStringLiteral(
    "Если вы хотите отменить транзакцию, щелкните на кнопку \"Отменить транзакцию загрузки\".");
// Shared by startStopped and runStopped, so a check stopped at its start reads the same as one
// stopped during its run.
const QString kCheckStopped = QStringLiteral("Проверка прервана: программа закрывается.");

// Converts to the platform's separators: on Windows "C:/data/db" becomes "C:\data\db"; elsewhere
// the path is returned as it is.
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// Returns a reference into a function-local static table, so it stays valid for the rest of the
// program; the table is built on the first call.
const Failure& failure(LoadFailure failure) {
  using F = LoadFailure;
  struct Row {
    LoadFailure failure;
    Failure text;
  };
  // Each row holds a title, its paragraphs and a number. The LockUnusable text keeps %1 unfilled
  // for the caller to put the lock file owner's account in. The WrongPassword paragraph is
  // assembled around kCompanySite.
  static const Row kRows[] = {
      {F::DecryptionFailed,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Расшифровка файла не удалась. Проверьте код доступа и повторите "
                         "транзакцию."),
          kAskForCode}},
        2}},
      {F::WrongAccessCode,
       {{QStringLiteral("Неверные исходные данные"),
         {QStringLiteral("Вы указали неверный код доступа."), kCheckCode, kAskForCode}},
        2}},
      {F::NotAuthentic,
       {{QStringLiteral("Неверные исходные данные"),
         {QStringLiteral("Вы указали неверный код доступа, или загрузочный файл поврежден или "
                         "изменен."),
          kCheckCode,
          QStringLiteral("Если сбой повторится, обратитесь в Dravik Holding за новым "
                         "загрузочным файлом.")}},
        2}},
      {F::WrongPassword,
       {{QStringLiteral("Неверные исходные данные"),
         {QStringLiteral("Вы указали неверный пароль."),
          QStringLiteral("Укажите свой пароль, с которым вы входите в свой Персональный кабинет "
                         "облачного Marvolt или на сайт ") +
              kCompanySite + QStringLiteral(" и повторите транзакцию.")}},
        2}},
      {F::BadStartDate,
       {{QStringLiteral("Неверные исходные данные"),
         {QStringLiteral("В загрузочном файле не указана верная дата начала загрузки данных."),
          QStringLiteral("Обратитесь в Dravik Holding за новым загрузочным файлом.")}},
        2}},
      {F::TempFolderNotMade,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Не удалось создать временную папку DwnTemp в папке Marvolt."),
          kFolderRights}},
        2}},
      {F::TempFolderForeign,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Временная папка DwnTemp в папке Marvolt создана другим пользователем "
                         "или открыта для других пользователей, и программа не смогла ее "
                         "удалить."),
          QStringLiteral("Удалите папку DwnTemp вручную (при необходимости с помощью "
                         "администратора компьютера) и повторите транзакцию.")}},
        2}},
      {F::MainFileNotWritten,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Не удалось записать расшифрованный файл во временную папку DwnTemp."),
          QStringLiteral("Проверьте права доступа к папке Marvolt и свободное место на диске и "
                         "повторите транзакцию.")}},
        2}},
      {F::MainFileUnreadable,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Не удалось прочитать расшифрованный файл во временной папке DwnTemp."),
          QStringLiteral("Повторите транзакцию. Если сбой повторится, обратитесь в Dravik "
                         "Holding.")}},
        2}},
      {F::LoadFileInTempFolder,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Загрузочный файл находится во временной папке DwnTemp, которую "
                         "программа использует для расшифровки."),
          QStringLiteral("Переместите загрузочный файл в другую папку и повторите транзакцию.")}},
        2}},
      {F::LoadRunning,
       {{QStringLiteral("Загрузка уже идет"),
         {QStringLiteral("Другая копия программы уже загружает данные в эту папку Marvolt."),
          QStringLiteral("Дождитесь окончания той загрузки и повторите транзакцию.")}},
        2}},
      {F::LockNotMade, {{QStringLiteral("Сбой"), {kLockNotMade, kFolderRights}}, 2}},
      {F::LockNoSpace,
       {{QStringLiteral("Сбой"),
         {kLockNotMade,
          QStringLiteral("На диске нет свободного места. Освободите место на диске и повторите "
                         "транзакцию.")}},
        2}},
      {F::LockNotMadeOther,
       {{QStringLiteral("Сбой"),
         {kLockNotMade, QStringLiteral("Повторите транзакцию. Если сбой повторится, обратитесь к "
                                       "администратору компьютера.")}},
        2}},
      {F::LockUnusable,
       {{QStringLiteral("Сбой"),
         {QStringLiteral("Файл блокировки DwnTemp.lock в папке Marvolt нельзя использовать: это "
                         "не обычный файл, или программа не может его открыть. Его владелец — "
                         "пользователь %1."),
          QStringLiteral("Удалите этот файл (при необходимости с помощью администратора "
                         "компьютера) и повторите транзакцию.")}},
        2}},
  };
  // Linear search, first match wins; with 15 rows its cost does not matter.
  for (const Row& row : kRows)
    if (row.failure == failure) return row.text;
  // A LoadFailure with no row gets the first row's texts, those of DecryptionFailed.
  return kRows[0].text;
}

QString cancelLoad() { return QStringLiteral("Отменить транзакцию загрузки"); }
QString folderNotFound() { return QStringLiteral("Не найдена папка Marvolt"); }
// Four paragraphs handed to lines(), the last being the shared hint on how to cancel.
QString folderNotFoundBody() {
  return lines({QStringLiteral("Программа не нашла папку Marvolt, что не дает возможности "
                               "определить, где находится файл базы данных."),
                QStringLiteral("Это означает, что программа Marvolt изначально была "
                               "инсталлирована в иное место, чем определено в исходном "
                               "инсталляционном файле."),
                QStringLiteral("Однако, вы можете вручную найти папку Marvolt. Для этого "
                               "щелкните на кнопку \"Искать папку Marvolt\". Откроется "
                               "проводник файлов. Найдите папку Marvolt и откройте ее. После "
                               "чего щелкните на кнопку \"Open\" (Открыть)."),
                kCancelHint});
}
QString findFolderButton() { return QStringLiteral("Искать папку Marvolt"); }
QString findLoadFile() { return QStringLiteral("Найдите загрузочный файл"); }
// Same layout as folderNotFoundBody: two paragraphs of steps, then the cancel hint.
QString findLoadFileBody() {
  return lines({QStringLiteral("Для начала транзакции загрузки данных необходимо найти "
                               "загрузочный файл, который вам прислали из Dravik Holding."),
                QStringLiteral("Щелкните на кнопку \"Найти загрузочный файл\". Откроется "
                               "проводник файлов. Найдите присланный вам файл из Dravik Holding "
                               "и откройте его. Далее процесс загрузки данных продолжится "
                               "автоматически, если не будет сбоев."),
                kCancelHint});
}
QString findLoadFileButton() { return QStringLiteral("Найти загрузочный файл"); }

// The second paragraph is assembled around kCompanySite and closed with a full stop.
Message noPassword() {
  return {QStringLiteral("Не указан пароль"),
          {QStringLiteral("Вы не указали пароль. Укажите пароль и повторите транзакцию."),
           QStringLiteral("Вы должны использовать пароль, который применяется вами для входа в "
                          "персональный кабинет портала облачного Marvolt или сайта ") +
               kCompanySite + QStringLiteral(".")}};
}
Message noAccessCode() {
  return {QStringLiteral("Не указан код доступа"),
          {QStringLiteral("Вы не указали код доступа. Укажите код доступа и повторите "
                          "транзакцию."),
           QStringLiteral("Вам нужно указать код доступа, который вы получили в письме от Dravik "
                          "Holding. Помните, что при каждом получении нового файла загрузки "
                          "данных вам будет присылаться новый код доступа.")}};
}
Message noVolume0() {
  return {QStringLiteral("Ошибка поиска файла БД"),
          {QStringLiteral("Программа не нашла основной драйв компьютера (C:) для поиска папки, в "
                          "которой находится БД.")}};
}
QString folderNotPicked() { return QStringLiteral("Загрузка отменена: папка Marvolt не выбрана."); }
QString loadFileNotPicked() {
  return QStringLiteral("Загрузка отменена: загрузочный файл не выбран.");
}
// A check gets the shared check text; a load's text adds that nothing was written to the database.
QString startStopped(bool check) {
  return check ? kCheckStopped
               : QStringLiteral(
                     "Загрузка прервана: программа закрывается. В базу данных "
                     "ничего не записано.");
}

Message dbFolderNotFolder() {
  return {QStringLiteral("Отсутствует база данных"),
          {QStringLiteral("В основной программе Marvolt отсутствует база данных или база данных "
                          "поврждена. Возможные причины: (1) Не корректная инсталляция "
                          "программы, если вы впервые ее инсталлируете на данном компьютере. "
                          "Попробуйте повторить инсталляцию.(2) Вы меняли пользовательскую базу "
                          "данных и не вернули оригинальную базу данных.Запустите основную "
                          "программу Marvolt и проверьте, работает ли она правильно.")}};
}
Message dbFileMissing() {
  return {QStringLiteral("Не найден файл БД"), {QStringLiteral("База данных не подключена.")}};
}

// dbFolder is the file's directory: for "/data/base/db.sqlite" it is "/data/base", which is the
// folder that OpenToAll and FolderReadOnly name.
Message databaseRefused(OpenedDatabase::Refusal refusal, const QString& dbFile,
                        const QString& account) {
  using R = OpenedDatabase::Refusal;
  const QString dbFolder = QFileInfo(dbFile).path();
  switch (refusal) {
    case R::ForeignOwner:
      // Both placeholders are filled in one pass: %1 with the file's native path, %2 with the
      // owning account.
      return {QStringLiteral("База данных принадлежит другой учетной записи"),
              {QStringLiteral("Файл базы данных %1 принадлежит учетной записи %2, а не вашей. "
                              "Его мог подменить другой пользователь компьютера, поэтому "
                              "программа не загружает в него данные.")
                   .arg(native(dbFile), account),
               QStringLiteral("Проверьте базу данных с помощью администратора компьютера и "
                              "повторите транзакцию.")}};
    case R::OpenToAll:
      return {QStringLiteral("В папку базы данных может писать любая учетная запись"),
              {QStringLiteral("В папку базы данных %1 может записывать любая учетная запись "
                              "компьютера, и другой пользователь мог бы подменить базу данных.")
                   .arg(native(dbFolder)),
               QStringLiteral("Запретите запись в эту папку другим учетным записям (при "
                              "необходимости с помощью администратора компьютера) и повторите "
                              "транзакцию.")}};
    case R::FileReadOnly:
      return {QStringLiteral("База данных доступна только для чтения"),
              {QStringLiteral("Файл базы данных ") + native(dbFile) +
                   QStringLiteral(" доступен этой учетной записи только для чтения, и программа "
                                  "не может записать в него данные."),
               kAllowWriting}};
    case R::FolderReadOnly:
      return {QStringLiteral("Папка базы данных доступна только для чтения"),
              {QStringLiteral("В папку базы данных ") + native(dbFolder) +
                   QStringLiteral(" эта учетная запись не может записывать, а при загрузке "
                                  "программа создает в ней журнал изменений базы данных."),
               kAllowWriting}};
    // The journal path comes from journalPath(dbFile). An empty account drops the owner clause,
    // leaving %2 replaced by nothing; otherwise " (его владелец — name)" is put in its place.
    case R::ForeignJournal:
      return {QStringLiteral("Чужой журнал изменений базы данных"),
              {QStringLiteral("Рядом с базой данных лежит %1 — не обычный файл журнала "
                              "изменений этой учетной записи%2. Его мог положить другой "
                              "пользователь компьютера, поэтому программа не подключается к "
                              "базе данных.")
                   .arg(native(journalPath(dbFile)),
                        account.isEmpty() ? QString()
                                          : QStringLiteral(" (его владелец — %1)").arg(account)),
               QStringLiteral("Удалите этот файл с помощью администратора компьютера и "
                              "повторите транзакцию.")}};
    // Only checks meet this refusal: the message says the check writes nothing, so it cannot
    // replay the journal, and that a load or the main program will.
    case R::AwaitsRecovery:
      return {QStringLiteral("База данных ждет восстановления"),
              {QStringLiteral("Прошлая загрузка была прервана, и база данных ждет "
                              "восстановления из журнала изменений (%1). Проверка ничего не "
                              "записывает и поэтому не может его выполнить.")
                   .arg(native(journalPath(dbFile))),
               QStringLiteral("Запустите загрузку или откройте программу Marvolt: база данных "
                              "будет восстановлена. После этого проверку можно повторить.")}};
    // None and Failed leave the switch, as would any value it does not list, and all of them get
    // the generic connection failure below.
    case R::None:
    case R::Failed:
      break;
  }
  return {QStringLiteral("Сбой подключения БД."),
          {QStringLiteral("Перезапустите программу по-новой. В случае, если проблема с "
                          "подключением продолжится, обратитесь в службу поддержки Dravik "
                          "Holding.")}};
}

QString noConnection() {
  return QStringLiteral("Нет подключения к базе данных Marvolt. Повторите транзакцию.");
}
// When namedInTexts(format) holds, a format value of 2 gives " формата 2"; otherwise nothing is
// added. A check puts it in place of %1, while a load appends it to its sentence, which then has
// no closing full stop.
QString runBegins(bool check, LoadFileFormat format) {
  const QString ofFormat = namedInTexts(format)
                               ? QStringLiteral(" формата %1").arg(static_cast<int>(format))
                               : QString();
  return check ? QStringLiteral(
                     "Проверяется загрузочный файл%1; в базу данных ничего не "
                     "записывается.")
                     .arg(ofFormat)
               : QStringLiteral("Начинается процесс загрузки данных из файла") + ofFormat;
}
QString finished() {
  return QStringLiteral(
      "Загрузка данных завершена. Откройте программу Marvolt и проверьте загруженные данные.");
}
QString finishedTitle() { return QStringLiteral("Загрузка завершена"); }
QString runFailedTitle() { return QStringLiteral("Сбой загрузки данных"); }
// Like startStopped, but a load's text says that the unfinished module's changes were undone, not
// that nothing was written.
QString runStopped(bool check) {
  return check ? kCheckStopped
               : QStringLiteral(
                     "Загрузка прервана: программа закрывается. Изменения "
                     "незавершенного модуля отменены.");
}
QString stopping() { return QStringLiteral("Загрузка прерывается, дождитесь отмены изменений..."); }
QString confirmClose() {
  return QStringLiteral(
      "Идет загрузка данных. Прервать загрузку и закрыть программу? Изменения незавершенного "
      "модуля будут отменены.");
}
Message tempNotRemoved() {
  return {QStringLiteral("Ошибка удаления временных файлов"),
          {QStringLiteral("Случился сбой удаления временных файлов. Если вы достаточно "
                          "компетентны, то рекомендуем удалить эту временную папку вручную.")}};
}
Message loadFileNotRemoved(const QString& loadFile) {
  return {QStringLiteral("Ошибка удаления загрузочного файла"),
          {QStringLiteral("Не удалось удалить загрузочный файл ") + native(loadFile) +
           QStringLiteral(". Удалите его вручную.")}};
}

QString takingRestorePoint() {
  return QStringLiteral("Сохраняется точка восстановления базы данных...");
}
// The chained arg() calls each fill the lowest placeholder left: megabytes fills %1 and the folder
// fills %2. Because the folder goes in last, a '%' in its path is never read as a placeholder.
QString noRoomForRestorePoint(qint64 megabytes, const QString& folder) {
  return lines({QStringLiteral("На диске недостаточно места для точки восстановления базы "
                               "данных: нужно %1 МБ свободного места в папке %2.")
                    .arg(megabytes)
                    .arg(native(folder)),
                QStringLiteral("Без точки восстановления эту загрузку нельзя будет отменить."),
                QStringLiteral("Загрузить данные без точки восстановления?")});
}
Message restorePointNoRoom(qint64 megabytes, const QString& folder) {
  return {QStringLiteral("Недостаточно места на диске"),
          {QStringLiteral("Для точки восстановления базы данных нужно %1 МБ свободного места в "
                          "папке %2.")
               .arg(megabytes)
               .arg(native(folder)),
           QStringLiteral("Освободите место на диске и повторите транзакцию.")}};
}
// why is appended after the fixed sentence, which already ends with a space.
QString restorePointFailed(const QString& why) {
  return QStringLiteral(
             "Не удалось сохранить точку восстановления базы данных, и загрузка не "
             "начата: в базу данных ничего не записано. ") +
         why;
}
// The single placeholder takes the folder's native path.
QString restorePointFolderUnsafe(const QString& folder) {
  return QStringLiteral(
             "Папку точек восстановления %1 нельзя использовать: это ссылка, или она "
             "принадлежит другому пользователю, или открыта для других пользователей. "
             "Удалите эту папку (при необходимости с помощью администратора "
             "компьютера) и повторите транзакцию.")
      .arg(native(folder));
}
QString restorePointLine(const QString& name) {
  return QStringLiteral("  Точка восстановления: %1.").arg(name);
}
QString restoreMenuItem() { return QStringLiteral("Восстановить базу данных…"); }
QString restoreTitle() { return QStringLiteral("Восстановление базы данных"); }
QString restorePick() {
  return QStringLiteral(
      "Выберите точку восстановления: база данных станет такой, какой была в "
      "этот момент.");
}
QString noRestorePoints() {
  return QStringLiteral(
      "Точек восстановления нет. Их сохраняет каждая загрузка данных перед тем, "
      "как начать запись в базу данных.");
}
// 0, 1 and 2 give "finished", "failed" and "interrupted" for the load after the point; any other
// value, negative ones included, gives "outcome unknown".
QString loadAfterPoint(int outcome) {
  switch (outcome) {
    case 0:
      return QStringLiteral("загрузка после нее завершена");
    case 1:
      return QStringLiteral("загрузка после нее не удалась");
    case 2:
      return QStringLiteral("загрузка после нее прервана");
    default:
      break;
  }
  return QStringLiteral("итог загрузки после нее неизвестен");
}
QString savedBeforeRestore() { return QStringLiteral("сохранена перед восстановлением"); }
QString confirmRestore(const QString& when) {
  return lines({QStringLiteral("Восстановить базу данных на %1?").arg(when),
                QStringLiteral("Будут потеряны все изменения, сделанные в базе данных после "
                               "этого момента: и данные всех последующих загрузок, и все, что "
                               "вы сами изменили в программе Marvolt."),
                QStringLiteral("Текущая база данных перед восстановлением будет сохранена как "
                               "новая точка восстановления, так что восстановление тоже можно "
                               "будет отменить.")});
}
// when and saved fill %1 and %2 in one pass, so neither value's text is read for placeholders.
QString restored(const QString& when, const QString& saved) {
  return QStringLiteral(
             "База данных восстановлена на %1. Прежняя база данных сохранена как точка "
             "восстановления %2.")
      .arg(when, saved);
}
QString restoreEnded(bool done) {
  return done ? QStringLiteral("База данных восстановлена.")
              : QStringLiteral("Восстановление не выполнено, база данных не изменена.");
}
// The "not done, database unchanged" sentence, a space, then the reason.
QString restoreRefused(const QString& why) { return restoreEnded(false) + QLatin1Char(' ') + why; }
QString restoreLoadRunning() {
  return QStringLiteral(
      "Сейчас идет загрузка данных в эту папку Marvolt. Дождитесь ее окончания "
      "и повторите восстановление.");
}
QString restoreDatabaseBusy() {
  return QStringLiteral(
      "База данных занята другой программой: вероятно, открыта программа "
      "Marvolt. Закройте ее и повторите восстановление.");
}
QString restorePointDamaged(const QString& when) {
  return QStringLiteral(
             "Точка восстановления %1 повреждена. Выберите другую точку "
             "восстановления.")
      .arg(when);
}
// Like restorePointFailed, the fixed sentence ends with a space before why.
QString restoreSaveFailed(const QString& why) {
  return QStringLiteral("Не удалось сохранить текущую базу данных как точку восстановления. ") +
         why;
}
QString restoreCopyFailed(const QString& why) {
  return QStringLiteral("Копирование из точки восстановления не удалось. ") + why;
}
// Title, an empty paragraph, then the text, all passed to lines().
QString restoreBox(const QString& told) { return lines({restoreTitle(), QString(), told}); }
QString restoringDatabase() { return QStringLiteral("Восстанавливается база данных..."); }
QString restoreJournalPoint(const QString& name) {
  return QStringLiteral("Восстановление базы данных из точки восстановления: ") + name;
}
QString restoreJournalSaved(const QString& name) {
  return QStringLiteral("Сохранена точка восстановления: ") + name;
}
// Ends with "done" or "refused", depending on done.
QString restoreJournalOutcome(bool done) {
  return QStringLiteral("Итог восстановления: ") +
         (done ? QStringLiteral("выполнено") : QStringLiteral("отказ"));
}

}  // namespace texts

// Rethrows the stored exception so that catch clauses can sort it by type.
QString runFailureText(const std::exception_ptr& error) {
  const QString unexpected = QStringLiteral("Непредвиденный сбой загрузки данных: ");
  const QString unknown = QStringLiteral("неизвестная ошибка.");
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, which it derives from; otherwise the general clause would take
    // it first.
    return QStringLiteral(
        "Не хватило памяти для загрузки данных. Закройте другие программы и повторите "
        "транзакцию.");
  } catch (const std::exception& e) {
    // e.what() is read as UTF-8; an empty text gives the "unknown error" ending instead.
    const QString what = QString::fromUtf8(e.what());
    return unexpected + (what.isEmpty() ? unknown : what);
  } catch (...) {
  }
  // Exceptions not derived from std::exception land here and get the "unknown error" ending.
  return unexpected + unknown;
}
