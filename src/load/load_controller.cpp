#include "load/load_controller.h"

#include "import/importer.h"
#include "import/marvolt_connection.h"
#include "load/file_owner.h"
#include "load/texts.h"
#include "loadfile/main_file.h"
#include "loadfile/plaintext_file.h"
#include "loadfile/secrets.h"
#include "loadfile/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <utility>

using texts::lines;

namespace {

const QString kCancelLoad = QStringLiteral("Отменить транзакцию загрузки");
const QString kFolderNotFound = QStringLiteral("Не найдена папка Marvolt");
const QString kFindLoadFile = QStringLiteral("Найдите загрузочный файл");
const QString kFindLoadFileButton = QStringLiteral("Найти загрузочный файл");

const QString kAllowWriting = QStringLiteral(
    "Разрешите запись (при необходимости с помощью администратора компьютера) и повторите "
    "транзакцию.");

const QString kCheckStopped = QStringLiteral("Проверка прервана: программа закрывается.");
const QString kRunStopped = QStringLiteral(
    "Загрузка прервана: программа закрывается. Изменения незавершенного модуля отменены.");

const QString kFinishedText = QStringLiteral(
    "Загрузка данных завершена. Откройте программу Marvolt и проверьте загруженные данные.");

// In both three-button dialogs of the load start the cancel role ("Искать папку Marvolt", "Найти
// загрузочный файл", which Escape presses too) is the button that goes on to the picker; the
// action button ("Отменить транзакцию загрузки") ends the load start.
bool goesOn(Dialogs::Button answer) { return answer == Dialogs::Button::Cancel; }

// A root ("C:/", "/") already ends with its separator: another one would make "C://", which
// Windows does not take for the folder on that drive.
QString childPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return {};
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The folder a path names, with links (and shortcuts, where the platform has them) resolved.
QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

}  // namespace

LoadController::LoadController(Dialogs& dialogs, StatusView& view, Connection& dbmarvolt,
                               QString volume0)
    : mDialogs(dialogs), mView(view), mDb(dbmarvolt), mVolume0(std::move(volume0)) {
  mTask.Run = [this] { task_down_Run(); };
  mTask.Begin = [this] { task_down_Begin(); };
  mTask.UpdateUIHandler = [this](const QVariantMap& a) { task_down_UpdateUI(a); };
  mTask.Finished = [this] { task_down_Finished(); };
  mTask.Killed = [this] { task_down_Killed(); };
}

LoadController::~LoadController() {
  // The worker uses our state: stop it now; the task waits for it before the state goes.
  if (mTask.IsRunning()) mTask.Stop();
  // A run whose end was never handled: its journal entry says how it ended.
  if (mRunning) {
    mRunning->tell(mChecking ? kCheckStopped : kRunStopped);
    mRunning->stopped();
  }
}

QString LoadController::installedMarvoltFolder(const QString& volume0) {
  return childPath(childPath(volume0, QStringLiteral("Applications")), QStringLiteral("Marvolt"));
}

// Applications/Marvolt on volume 0, links resolved; empty without a volume 0.
QString LoadController::expectedMarvoltFolder() const {
  if (mVolume0.isEmpty() || !QFileInfo(mVolume0).isDir()) return {};
  return resolved(installedMarvoltFolder(resolved(mVolume0)));
}

void LoadController::removeLeftoverTemp(const QString& loadFile) {
  if (runInProgress()) return;
  const QString folder =
      mFolderOverride.isEmpty() ? expectedMarvoltFolder() : resolved(mFolderOverride);
  const QString temp = tempFolderPath(folder);
  if (temp.isEmpty() || !(QFileInfo::exists(temp) || QFileInfo(temp).isSymLink())) return;
  if (!loadFile.isEmpty() && loadFileInTempFolder(folder, loadFile)) return;
  // A DwnTemp in use by another copy's load is that load's own.
  LoadLock lock;
  if (lock.take(folder) != LoadLock::Result::Taken) return;
  // A run of this program leaves at most an empty DwnTemp, or after a crash of the whole system a
  // main file (on a platform where it has a name); other content is left to the next run's end,
  // which removes it whole.
  if (const UniqueFd own = openOwnTempFolder(folder); own.valid())
    PlaintextFile::removeCrashLeftovers(own.get());
  QDir().rmdir(temp);
}

void LoadController::removeTempFolder(const QString& temp) {
  if (m_delete_docs(temp, false, mTempRemover) > 0)
    mDialogs.showMessage(lines(
        {QStringLiteral("Ошибка удаления временных файлов"), QString(),
         QStringLiteral("Случился сбой удаления временных файлов. Если вы достаточно "
                        "компетентны, то рекомендуем удалить эту временную папку вручную.")}));
}

bool LoadController::pb_download_Pressed() { return startLoad(false); }

bool LoadController::checkLoadFile() { return startLoad(true); }

bool LoadController::startLoad(bool check) {
  // The controls are disabled during a run; this guards the paths that bypass them.
  if (runInProgress() || mStarting) return true;
  mStarting = true;
  mChecking = check;
  mCheckReport = {};
  startSteps();
  // Unless the run took it over, the load start ends early here, with its one clean-up.
  if (mStarted && mStartStopped) mStarted->stopped();
  mStarted.reset();
  mStarting = false;
  // A stop asked during the load start is answered once all of it has been cleaned up.
  if (std::exchange(mStartStopped, false))
    if (auto endNow = std::exchange(mCloseAfterRun, nullptr)) endNow();
  return true;
}

void LoadController::startSteps() {
  if (!typedFieldsPresent() || !findMarvoltFolder() || stopAsked() || !pickLoadFile()) return;
  // A check writes nothing anywhere, a journal entry included.
  mStarted =
      std::make_unique<StartedLoad>(mState, mChecking ? QString() : mJournalPath, mLastSummary);
  // From the lock on DwnTemp is touched: one load per Marvolt folder.
  if (stopAsked() || !databaseFound() || !takeLoadLock() || !m_set_main_file() || stopAsked() ||
      !connectDatabase(mChecking) || stopAsked())
    return;
  startRun();
}

bool LoadController::stopAsked() {
  if (mStopPoll) mStopPoll();
  if (!mStartStopped) return false;
  const QString why = mChecking
                          ? kCheckStopped
                          : QStringLiteral(
                                "Загрузка прервана: программа закрывается. В базу данных ничего "
                                "не записано.");
  mView.setStatusText(why);
  if (mStarted) mStarted->tell(why);
  return true;
}

bool LoadController::typedFieldsPresent() {
  // Only these tests use the trimmed forms; the main file's checks take the texts again.
  if (mView.passwordText().trimmed().isEmpty()) {
    const QStringList why{
        QStringLiteral("Вы не указали пароль. Укажите пароль и повторите транзакцию."),
        QStringLiteral("Вы должны использовать пароль, который применяется вами для входа в "
                       "персональный кабинет портала облачного Marvolt или сайта ") +
            texts::kCompanySite + QStringLiteral(".")};
    mDialogs.showMessage(lines(QStringList{QStringLiteral("Не указан пароль"), QString()} + why));
    mView.setStatusText(lines(why));
    return false;
  }
  if (mView.accessCodeText().trimmed().isEmpty()) {
    const QStringList why{
        QStringLiteral("Вы не указали код доступа. Укажите код доступа и повторите транзакцию."),
        QStringLiteral("Вам нужно указать код доступа, который вы получили в письме от Dravik "
                       "Holding. Помните, что при каждом получении нового файла загрузки данных "
                       "вам будет присылаться новый код доступа.")};
    mDialogs.showMessage(
        lines(QStringList{QStringLiteral("Не указан код доступа"), QString()} + why));
    mView.setStatusText(lines(why));
    return false;
  }
  return true;
}

// Where the installation puts it, else where the user points.
bool LoadController::findMarvoltFolder() {
  if (!mFolderOverride.isEmpty()) {
    mState.f_mv_folder = resolved(mFolderOverride);
    return true;
  }
  mState.f_mv_folder = mVolume0;
  if (!mVolume0.isEmpty() && QFileInfo(mVolume0).isDir()) {
    mState.f_mv_folder = expectedMarvoltFolder();
    if (QFileInfo(mState.f_mv_folder).isDir()) return true;
  } else {
    const QString why = QStringLiteral(
        "Программа не нашла основной драйв компьютера (C:) для поиска папки, в которой "
        "находится БД.");
    mDialogs.showMessage(lines({QStringLiteral("Ошибка поиска файла БД"), QString(), why}));
    mView.setStatusText(why);
  }
  mView.setStatusText(kFolderNotFound);
  const auto answer = mDialogs.askThreeButtons(
      {kFolderNotFound,
       lines({QStringLiteral("Программа не нашла папку Marvolt, что не дает возможности "
                             "определить, где находится файл базы данных."),
              QStringLiteral("Это означает, что программа Marvolt изначально была "
                             "инсталлирована в иное место, чем определено в исходном "
                             "инсталляционном файле."),
              QStringLiteral("Однако, вы можете вручную найти папку Marvolt. Для этого "
                             "щелкните на кнопку \"Искать папку Marvolt\". Откроется "
                             "проводник файлов. Найдите папку Marvolt и откройте ее. После "
                             "чего щелкните на кнопку ") +
                  QStringLiteral("\"Open\" (Открыть)."),
              QStringLiteral("Если вы хотите отменить транзакцию, щелкните на кнопку "
                             "\"Отменить транзакцию загрузки\".")}),
       kCancelLoad, QStringLiteral("Искать папку Marvolt"), QString(),
       Dialogs::Purpose::FindMarvoltFolder});
  if (!goesOn(answer)) return false;
  const QString picked = mDialogs.pickFolder();
  mState.f_mv_folder = picked.isEmpty() ? QString() : resolved(picked);
  if (mState.f_mv_folder.isEmpty()) {
    mView.setStatusText(QStringLiteral("Загрузка отменена: папка Marvolt не выбрана."));
    return false;
  }
  return true;
}

bool LoadController::pickLoadFile() {
  mView.setStatusText(kFindLoadFile);
  const auto answer = mDialogs.askThreeButtons(
      {kFindLoadFile,
       lines({QStringLiteral("Для начала транзакции загрузки данных необходимо найти "
                             "загрузочный файл, который вам прислали из Dravik Holding."),
              QStringLiteral("Щелкните на кнопку \"Найти загрузочный файл\". Откроется "
                             "проводник файлов. Найдите присланный вам файл из Dravik Holding и "
                             "откройте его. Далее процесс загрузки данных ") +
                  QStringLiteral("продолжится автоматически, если не будет сбоев."),
              QStringLiteral("Если вы хотите отменить транзакцию, щелкните на кнопку "
                             "\"Отменить транзакцию загрузки\".")}),
       kCancelLoad, kFindLoadFileButton, QString(), Dialogs::Purpose::FindLoadFile});
  if (!goesOn(answer)) return false;
  const QString loadFile = mDialogs.pickLoadFile();
  mState.f_ini_file = loadFile.isEmpty() ? QString() : QFileInfo(loadFile).absoluteFilePath();
  if (mState.f_ini_file.isEmpty()) {
    mView.setStatusText(QStringLiteral("Загрузка отменена: загрузочный файл не выбран."));
    return false;
  }
  return true;
}

// The message box of a refusal at the connection; its explanation is the load's final message.
bool LoadController::refuseConnection(const QString& title, const QString& why) {
  mStarted->tell(why);
  mDialogs.showMessage(lines({title, QString(), why}));
  return false;
}

// db/dbmarvolt.sqlite is there as a file. Asked before the lock and DwnTemp are touched, so that
// a wrong folder loses nothing, and again at the connection.
bool LoadController::databaseFound() {
  // A "db" that is not a folder cannot hold the database at all.
  const QString dbFolder = childPath(mState.f_mv_folder, QStringLiteral("db"));
  const QFileInfo dbFolderInfo(dbFolder);
  if (dbFolderInfo.exists() && !dbFolderInfo.isDir()) {
    return refuseConnection(
        QStringLiteral("Отсутствует база данных"),
        QStringLiteral("В основной программе Marvolt отсутствует база данных или база данных "
                       "поврждена. Возможные причины: ") +
            QStringLiteral("(1) Не корректная инсталляция программы, если вы впервые ее "
                           "инсталлируете на данном компьютере. Попробуйте повторить "
                           "инсталляцию.") +
            QStringLiteral("(2) Вы меняли пользовательскую базу данных и не вернули "
                           "оригинальную базу данных.") +
            QStringLiteral("Запустите основную программу Marvolt и проверьте, работает ли она "
                           "правильно."));
  }
  if (!QFileInfo(childPath(dbFolder, QStringLiteral("dbmarvolt.sqlite"))).isFile())
    return refuseConnection(QStringLiteral("Не найден файл БД"),
                            QStringLiteral("База данных не подключена."));
  return true;
}

// The database file is owned by this account (or the system's administrators), and its folder is
// not one where any account may replace it.
bool LoadController::trustedDatabase(const QString& dbFolder, const QString& dbFile) {
  const QString owner = foreignOwner(dbFile);
  if (!owner.isEmpty())
    return refuseConnection(
        QStringLiteral("База данных принадлежит другой учетной записи"),
        lines({QStringLiteral("Файл базы данных %1 принадлежит учетной записи %2, а не вашей. "
                              "Его мог подменить другой пользователь компьютера, поэтому программа "
                              "не загружает в него данные.")
                   .arg(QDir::toNativeSeparators(dbFile), owner),
               QStringLiteral("Проверьте базу данных с помощью администратора компьютера и "
                              "повторите транзакцию.")}));
  if (writableByEveryone(dbFolder))
    return refuseConnection(
        QStringLiteral("В папку базы данных может писать любая учетная запись"),
        lines({QStringLiteral("В папку базы данных %1 может записывать любая учетная запись "
                              "компьютера, и другой пользователь мог бы подменить базу данных.")
                   .arg(QDir::toNativeSeparators(dbFolder)),
               QStringLiteral("Запретите запись в эту папку другим учетным записям (при "
                              "необходимости с помощью администратора компьютера) и повторите "
                              "транзакцию.")}));
  return true;
}

// A new connection on db/dbmarvolt.sqlite, an existing file only: a load never creates a database.
// A check's connection is read-only and its own.
bool LoadController::connectDatabase(bool readOnly) {
  if (!databaseFound()) return false;
  const QString dbFolder = childPath(mState.f_mv_folder, QStringLiteral("db"));
  const QString dbFile = childPath(dbFolder, QStringLiteral("dbmarvolt.sqlite"));
  // Another account could have put its own database in place of the user's and would then read
  // what the load writes. A check writes nothing and may read any.
  if (!readOnly && !trustedDatabase(dbFolder, dbFile)) return false;
  // SQLite would open such a database for reading only, or fail at its first write (the journal
  // goes beside the database file), and the first module would fail; nothing is written either way.
  // The file is told before its folder.
  struct ReadOnlyPlace {
    const QString& path;
    const char16_t* title;
    const char16_t* before;  // the explanation around the path
    const char16_t* after;
  };
  const ReadOnlyPlace places[] = {
      {dbFile, u"База данных доступна только для чтения", u"Файл базы данных ",
       u" доступен этой учетной записи только для чтения, и программа не может записать в него "
       u"данные."},
      {dbFolder, u"Папка базы данных доступна только для чтения", u"В папку базы данных ",
       u" эта учетная запись не может записывать, а при загрузке программа создает в ней журнал "
       u"изменений базы данных."},
  };
  for (const ReadOnlyPlace& place : places)
    if (!readOnly && !QFileInfo(place.path).isWritable())
      return refuseConnection(
          QString::fromUtf16(place.title),
          lines({QString::fromUtf16(place.before) + QDir::toNativeSeparators(place.path) +
                     QString::fromUtf16(place.after),
                 kAllowWriting}));

  // SQLite plays back (or, for a check, reads) the rollback journal beside the database: one that
  // is a link, or not a file, or another account's could have been put there to change the data.
  const QString journal = dbFile + QStringLiteral("-journal");
  const QFileInfo journalInfo(journal);
  const QString journalOwner = foreignOwner(journal);
  if (journalInfo.isSymLink() || (journalInfo.exists() && !journalInfo.isFile()) ||
      !journalOwner.isEmpty()) {
    return refuseConnection(
        QStringLiteral("Чужой журнал изменений базы данных"),
        lines({QStringLiteral("Рядом с базой данных лежит %1 — не обычный файл журнала "
                              "изменений этой учетной записи%2. Его мог положить другой "
                              "пользователь компьютера, поэтому программа не подключается к "
                              "базе данных.")
                   .arg(QDir::toNativeSeparators(journal),
                        journalOwner.isEmpty()
                            ? QString()
                            : QStringLiteral(" (его владелец — %1)").arg(journalOwner)),
               QStringLiteral("Удалите этот файл с помощью администратора компьютера и "
                              "повторите транзакцию.")}));
  }

  Connection& slot = readOnly ? mStarted->checkDb : mDb;
  slot.reset();
  try {
    auto db = std::make_unique<SQLite::Database>(
        dbFile.toStdString(), readOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE,
        mBusyTimeoutMs);
    secureConnection(*db);
    // Refused writes even where the file's mode would allow them.
    if (readOnly) db->exec("PRAGMA query_only = ON");
    // SQLite opens lazily; reading the schema shows whether this really is a database.
    db->exec("PRAGMA schema_version");
    slot = std::move(db);
  } catch (const SQLite::Exception& e) {
    // A load killed with changes spilled to the database leaves its journal, which the next
    // connection that may write plays back; a check may not.
    if (readOnly && e.getExtendedErrorCode() == SQLITE_READONLY_ROLLBACK)
      return refuseConnection(
          QStringLiteral("База данных ждет восстановления"),
          lines({QStringLiteral("Прошлая загрузка была прервана, и база данных ждет "
                                "восстановления из журнала изменений (%1). Проверка ничего не "
                                "записывает и поэтому не может его выполнить.")
                     .arg(QDir::toNativeSeparators(journal)),
                 QStringLiteral("Запустите загрузку или откройте программу Marvolt: база данных "
                                "будет восстановлена. После этого проверку можно повторить.")}));
    return refuseConnection(
        QStringLiteral("Сбой подключения БД."),
        QStringLiteral("Перезапустите программу по-новой. В случае, если проблема с "
                       "подключением продолжится, ") +
            QStringLiteral("обратитесь в службу поддержки Dravik Holding."));
  }
  return true;
}

// False when the task would not start; the started load then stays the load start's, whose
// early end cleans up.
bool LoadController::startRun() {
  mUserStopped = false;
  mImport = {};
  mState.takePostedTexts();  // an earlier run's, all shown by now
  mAwaitingEnd = true;
  mView.setLoadControlsEnabled(false);
  mRunning = std::move(mStarted);
  if (mTask.Start()) return true;
  mStarted = std::move(mRunning);
  mAwaitingEnd = false;
  mView.setLoadControlsEnabled(true);
  return false;
}

QString runFailureText(const std::exception_ptr& error) {
  const QString unexpected = QStringLiteral("Непредвиденный сбой загрузки данных: ");
  const QString unknown = QStringLiteral("неизвестная ошибка.");
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return QStringLiteral(
        "Не хватило памяти для загрузки данных. Закройте другие программы и повторите "
        "транзакцию.");
  } catch (const std::exception& e) {
    const QString what = QString::fromUtf8(e.what());
    return unexpected + (what.isEmpty() ? unknown : what);
  } catch (...) {
  }
  return unexpected + unknown;
}

void LoadController::task_down_Run() {
  // This thread reads the plaintext.
  protectThisThread();
  // The modules report their own failures; this is the last net for anything else, so that
  // every run that does not finish ends with a message.
  const auto failRun = [this](const QString& why) {
    mState.set_failure(why);
    mTask.UpdateUI();
    mTask.Stop();
  };
  if (!mDb && !mChecking)
    return failRun(QStringLiteral("Нет подключения к базе данных Marvolt. Повторите транзакцию."));
  try {
    if (mChecking) {
      runCheck();
      return;
    }
    Importer importer(mState, *mDb, mTask, &mImport);
    importer.m_main_dwn_proc();
  } catch (const TaskStopped&) {
    throw;
  } catch (...) {
    failRun(runFailureText(std::current_exception()));
  }
}

void LoadController::task_down_Begin() {
  // Only a later format is named: format 1's texts stay as its users know them.
  const QString format =
      mState.load_file_format == LoadFileFormat::Sealed ? QStringLiteral(" формата 2") : QString();
  mView.setStatusText(
      mChecking ? QStringLiteral("Проверяется загрузочный файл%1; в базу данных ничего не "
                                 "записывается.")
                      .arg(format)
                : QStringLiteral("Начинается процесс загрузки данных из файла") + format);
  mView.setBusyVisible(true);
}

void LoadController::task_down_UpdateUI(const QVariantMap&) {
  // Every text posted since the last update, once and in order; the label shows the latest. An
  // update whose text an earlier one has taken leaves the label as it is.
  const QStringList posted = mState.takePostedTexts();
  for (const QString& text : posted) mView.statusPosted(text);
  if (!posted.isEmpty()) mView.setStatusText(posted.last());
  mView.setTotalProgress(mState.bar_percent());
}

void LoadController::task_down_Finished() {
  endOfRun(mChecking || nothingStored());
  if (mChecking) {
    mView.setBusyVisible(false);
    endLoad(RunReport::Outcome::Finished, {});  // a check has no journal entry
    finishRun(mCheckReport.passes());
    return;
  }
  mView.setStatusText(kFinishedText);
  mView.setBusyVisible(false);
  // A stop that came after the last module committed: everything is stored, and the program is
  // closing at the user's wish, so no box holds it up.
  if (!mUserStopped)
    mDialogs.showMessage(lines({QStringLiteral("Загрузка завершена"), QString(), kFinishedText}));
  endLoad(RunReport::Outcome::Finished, kFinishedText);
  finishRun(true);
}

void LoadController::task_down_Killed() {
  endOfRun(mChecking || nothingStored());
  const QString why = !mUserStopped ? mState.error_proc() : mChecking ? kCheckStopped : kRunStopped;
  mView.setStatusText(why);
  mView.setBusyVisible(false);
  // Closing was the user's own wish; a box about it would only hold the window up.
  if (!mUserStopped)
    mDialogs.showMessage(lines({QStringLiteral("Сбой загрузки данных"), QString(), why}));
  // A module's failure goes to the journal in the form its record keeps.
  const bool moduleFailed = !mImport.sections.empty() &&
                            mImport.sections.back().outcome == SectionRecord::Outcome::Failed;
  endLoad(mUserStopped ? RunReport::Outcome::Stopped : RunReport::Outcome::Failed,
          moduleFailed && !mUserStopped ? mImport.sections.back().failure : why);
  finishRun(false);
}

void LoadController::endLoad(RunReport::Outcome outcome, const QString& message) {
  if (mRunning) mRunning->endEntry(outcome, message, std::exchange(mImport, {}));
  mRunning.reset();
}

// Removes what a run leaves on disk: DwnTemp and the load file (not after a check); then lets
// another load into this folder begin. The main file has no name, so nothing is removed by its
// path: a DwnTemp swapped for a link meanwhile would lead such a removal out of the folder.
void LoadController::endOfRun(bool keepLoadFile) {
  mState.main_file.reset();
  // A run started without a load start (the task alone) has no started load.
  if (mRunning) {
    mRunning->filesHandled();
    mRunning->checkDb.reset();
  }
  const QString temp = tempFolderPath(mState.f_mv_folder);
  if (!temp.isEmpty() && (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink()))
    removeTempFolder(temp);
  if (!mRunning) return;
  // Only the file that was deciphered goes; one put under its name since is someone else's.
  int error = 0;
  if (!keepLoadFile && mRunning->loadFile.remove(error) == PickedFile::Removal::Failed)
    mDialogs.showMessage(lines({QStringLiteral("Ошибка удаления загрузочного файла"), QString(),
                                QStringLiteral("Не удалось удалить загрузочный файл ") +
                                    QDir::toNativeSeparators(mState.f_ini_file) +
                                    QStringLiteral(". Удалите его вручную.")}));
  mRunning->loadFile.reset();
  mRunning->lock.release();
}

// A run that committed no section changed nothing: its load file can be loaded again, so it stays.
bool LoadController::nothingStored() const {
  return std::none_of(mImport.sections.begin(), mImport.sections.end(), [](const auto& section) {
    return section.outcome == SectionRecord::Outcome::Stored;
  });
}

void LoadController::finishRun(bool finished) {
  mAwaitingEnd = false;
  mLastRunFinished = finished;
  mView.setLoadControlsEnabled(true);
  if (runEnded) runEnded(finished);
  if (mCloseAfterRun) {
    auto closeNow = std::move(mCloseAfterRun);
    mCloseAfterRun = nullptr;
    closeNow();
  }
}

bool LoadController::requestClose(std::function<void()> closeNow) {
  if (!runInProgress()) return true;
  if (mCloseAfterRun) return false;  // already stopping; the window closes when it has
  if (!mDialogs.confirm(
          QStringLiteral("Идет загрузка данных. Прервать загрузку и закрыть программу? "
                         "Изменения незавершенного модуля будут отменены.")))
    return false;
  // The question runs events of its own: the run may have ended while it was open. A close is
  // never kept for a later run.
  if (!runInProgress()) return true;
  stopAndThen(std::move(closeNow));
  return false;
}

void LoadController::stopAndThen(std::function<void()> endNow) {
  if (!mStarting && !runInProgress()) {
    endNow();
    return;
  }
  if (mCloseAfterRun) {
    // Already stopping: both ends happen once the run has cleaned up.
    mCloseAfterRun = [first = std::move(mCloseAfterRun), second = std::move(endNow)] {
      first();
      second();
    };
    return;
  }
  mCloseAfterRun = std::move(endNow);
  if (mStarting) {
    mStartStopped = true;
    return;
  }
  mUserStopped = true;
  mView.setStatusText(QStringLiteral("Загрузка прерывается, дождитесь отмены изменений..."));
  mTask.Stop();
}
