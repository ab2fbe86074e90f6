#include "load/load_controller.h"

#include "import/importer.h"
#include "load/texts.h"
#include "loadfile/main_file.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>

using texts::lines;

namespace {

const QString kCancelLoad = QStringLiteral("Отменить транзакцию загрузки");
const QString kFolderNotFound = QStringLiteral("Не найдена папка Marvolt");
const QString kFindLoadFile = QStringLiteral("Найдите загрузочный файл");
const QString kFindLoadFileButton = QStringLiteral("Найти загрузочный файл");

const QString kFinishedText = QStringLiteral(
    "Загрузка данных завершена. Откройте программу Marvolt и проверьте загруженные данные.");

QString childPath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// The folder a path names, with links (and shortcuts, where the platform has them) resolved.
QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

}  // namespace

const QString& LoadController::findLoadFileCaption() { return kFindLoadFileButton; }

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
}

// Applications/Marvolt on volume 0, links resolved; empty without a volume 0.
QString LoadController::expectedMarvoltFolder() const {
  if (mVolume0.isEmpty() || !QFileInfo(mVolume0).isDir()) return {};
  return resolved(childPath(childPath(resolved(mVolume0), QStringLiteral("Applications")),
                            QStringLiteral("Marvolt")));
}

void LoadController::removeLeftoverTemp() {
  const QString folder =
      mFolderOverride.isEmpty() ? expectedMarvoltFolder() : resolved(mFolderOverride);
  const QString temp = childPath(folder, QStringLiteral("DwnTemp"));
  if (!temp.isEmpty() && QFileInfo::exists(temp)) removeTempFolder(temp);
}

void LoadController::removeTempFolder(const QString& temp) {
  if (m_delete_docs(temp, false, mTempRemover) > 0)
    mDialogs.showMessage(lines(
        {QStringLiteral("Ошибка удаления временных файлов"), QString(),
         QStringLiteral("Случился сбой удаления временных файлов. Если вы достаточно "
                        "компетентны, то рекомендуем удалить эту временную папку вручную.")}));
}

bool LoadController::pb_download_Pressed() {
  // The controls are disabled during a run; this guards the paths that bypass them.
  if (runInProgress()) return true;

  // 1-2. Both texts must be typed; only the tests use the trimmed forms here.
  if (mView.passwordText().trimmed().isEmpty()) {
    const QStringList why{
        QStringLiteral("Вы не указали пароль. Укажите пароль и повторите транзакцию."),
        QStringLiteral("Вы должны использовать пароль, который применяется вами для входа в "
                       "персональный кабинет портала облачного Marvolt или сайта ") +
            texts::kCompanySite + QStringLiteral(".")};
    mDialogs.showMessage(lines(QStringList{QStringLiteral("Не указан пароль"), QString()} + why));
    mView.setStatusText(lines(why));
    return true;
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
    return true;
  }

  // 3-4. The Marvolt folder: where the installation puts it, else where the user points.
  if (!mFolderOverride.isEmpty()) {
    mState.f_mv_folder = resolved(mFolderOverride);
  } else {
    mState.f_mv_folder = mVolume0;
    bool found = false;
    if (!mVolume0.isEmpty() && QFileInfo(mVolume0).isDir()) {
      mState.f_mv_folder = expectedMarvoltFolder();
      found = QFileInfo(mState.f_mv_folder).isDir();
    } else {
      const QString why = QStringLiteral(
          "Программа не нашла основной драйв компьютера (C:) для поиска папки, в которой "
          "находится БД.");
      mDialogs.showMessage(lines({QStringLiteral("Ошибка поиска файла БД"), QString(), why}));
      mView.setStatusText(why);
    }
    if (!found) {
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
           kCancelLoad, QStringLiteral("Искать папку Marvolt"), QString()});
      if (answer != Dialogs::Button::Cancel) return true;
      const QString picked = mDialogs.pickFolder();
      mState.f_mv_folder = picked.isEmpty() ? QString() : resolved(picked);
      if (mState.f_mv_folder.isEmpty()) {
        mView.setStatusText(QStringLiteral("Загрузка отменена: папка Marvolt не выбрана."));
        return true;
      }
    }
  }

  // 5. The load file.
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
       kCancelLoad, kFindLoadFileButton, QString()});
  if (answer != Dialogs::Button::Cancel) return true;
  const QString loadFile = mDialogs.pickLoadFile();
  mState.f_ini_file = loadFile.isEmpty() ? QString() : QFileInfo(loadFile).absoluteFilePath();
  if (mState.f_ini_file.isEmpty()) {
    mView.setStatusText(QStringLiteral("Загрузка отменена: загрузочный файл не выбран."));
    return true;
  }

  // 6. Decipher and check the main file.
  if (!m_set_main_file()) return true;

  // 7. The database file. A "db" that is not a folder cannot hold it at all.
  const QString dbFolder = childPath(mState.f_mv_folder, QStringLiteral("db"));
  const QFileInfo dbFolderInfo(dbFolder);
  if (dbFolderInfo.exists() && !dbFolderInfo.isDir()) {
    discardPlaintext();
    mDialogs.showMessage(lines(
        {QStringLiteral("Отсутствует база данных"), QString(),
         QStringLiteral("В основной программе Marvolt отсутствует база данных или база данных "
                        "поврждена. Возможные причины: ") +
             QStringLiteral("(1) Не корректная инсталляция программы, если вы впервые ее "
                            "инсталлируете на данном компьютере. Попробуйте повторить "
                            "инсталляцию.") +
             QStringLiteral("(2) Вы меняли пользовательскую базу данных и не вернули "
                            "оригинальную базу данных.") +
             QStringLiteral("Запустите основную программу Marvolt и проверьте, работает ли она "
                            "правильно.")}));
    return true;
  }
  const QString dbFile = childPath(dbFolder, QStringLiteral("dbmarvolt.sqlite"));
  if (!QFileInfo(dbFile).isFile()) {
    discardPlaintext();
    mDialogs.showMessage(lines({QStringLiteral("Не найден файл БД"), QString(),
                                QStringLiteral("База данных не подключена.")}));
    return true;
  }

  // 8. A new connection, on the existing file only: a load never creates a database.
  mDb.reset();
  try {
    auto db = std::make_unique<SQLite::Database>(dbFile.toStdString(), SQLite::OPEN_READWRITE,
                                                 mBusyTimeoutMs);
    // SQLite opens lazily; reading the schema shows whether this really is a database.
    db->exec("PRAGMA schema_version");
    mDb = std::move(db);
  } catch (const std::exception&) {
    discardPlaintext();
    mDialogs.showMessage(
        lines({QStringLiteral("Сбой подключения БД."), QString(),
               QStringLiteral("Перезапустите программу по-новой. В случае, если проблема с "
                              "подключением продолжится, ") +
                   QStringLiteral("обратитесь в службу поддержки Dravik Holding.")}));
    return true;
  }

  // 9. The run.
  mUserStopped = false;
  mAwaitingEnd = true;
  mView.setLoadControlsEnabled(false);
  if (!mTask.Start()) {
    mAwaitingEnd = false;
    mView.setLoadControlsEnabled(true);
  }
  return true;
}

// A load start that ends after deciphering leaves no plaintext behind.
void LoadController::discardPlaintext() {
  if (!mState.f_main_file.isEmpty()) discardMainFile(mState.f_main_file);
}

void LoadController::task_down_Run() {
  if (!mDb) return;
  Importer importer(mState, *mDb, mTask);
  try {
    importer.m_main_dwn_proc();
  } catch (const std::exception& e) {
    // The modules report their own failures; this is the last net for anything else.
    mState.set_failure(QStringLiteral("Непредвиденный сбой загрузки данных: ") +
                       QString::fromUtf8(e.what()));
    mTask.UpdateUI();
    mTask.Stop();
  }
}

void LoadController::task_down_Begin() {
  mView.setStatusText(QStringLiteral("Начинается процесс загрузки данных из файла"));
  mView.setBusyVisible(true);
}

void LoadController::task_down_UpdateUI(const QVariantMap&) {
  mView.setStatusText(mState.cur_message());
  mView.setTotalProgress(mState.bar_percent());
}

void LoadController::task_down_Finished() {
  endOfRun();
  mView.setStatusText(kFinishedText);
  mView.setBusyVisible(false);
  mDialogs.showMessage(lines({QStringLiteral("Загрузка завершена"), QString(), kFinishedText}));
  finishRun(true);
}

void LoadController::task_down_Killed() {
  endOfRun();
  const QString why = mUserStopped ? QStringLiteral(
                                         "Загрузка прервана: программа закрывается. Изменения "
                                         "незавершенного модуля отменены.")
                                   : mState.error_proc();
  mView.setStatusText(why);
  mView.setBusyVisible(false);
  // Closing was the user's own wish; a box about it would only hold the window up.
  if (!mUserStopped)
    mDialogs.showMessage(lines({QStringLiteral("Сбой загрузки данных"), QString(), why}));
  finishRun(false);
}

// Removes what a run leaves on disk: DwnTemp, the load file and the main file.
void LoadController::endOfRun() {
  const QString temp = childPath(mState.f_mv_folder, QStringLiteral("DwnTemp"));
  if (!temp.isEmpty() && QFileInfo::exists(temp)) removeTempFolder(temp);
  if (!mState.f_ini_file.isEmpty() && QFileInfo::exists(mState.f_ini_file) &&
      !QFile::remove(mState.f_ini_file))
    mDialogs.showMessage(lines({QStringLiteral("Ошибка удаления загрузочного файла"), QString(),
                                QStringLiteral("Не удалось удалить загрузочный файл ") +
                                    QDir::toNativeSeparators(mState.f_ini_file) +
                                    QStringLiteral(". Удалите его вручную.")}));
  if (!mState.f_main_file.isEmpty() && QFileInfo::exists(mState.f_main_file) &&
      !QFile::remove(mState.f_main_file))
    mDialogs.showMessage(lines(
        {QStringLiteral("Ошибка удаления временных файлов"), QString(),
         QStringLiteral("Не удалось удалить расшифрованный файл ") +
             QDir::toNativeSeparators(mState.f_main_file) +
             QStringLiteral(". В нем открытым текстом хранятся ваши данные и данные клиентов: "
                            "удалите его вручную.")}));
}

void LoadController::finishRun(bool finished) {
  mAwaitingEnd = false;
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
  mUserStopped = true;
  mCloseAfterRun = std::move(closeNow);
  mView.setStatusText(QStringLiteral("Загрузка прерывается, дождитесь отмены изменений..."));
  mTask.Stop();
  return false;
}
