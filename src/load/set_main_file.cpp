#include "load/load_controller.h"
#include "load/texts.h"
#include "loadfile/cipher.h"
#include "loadfile/file_name.h"
#include "loadfile/main_file.h"
#include "loadfile/secrets.h"
#include "loadfile/temp_folder.h"

#include <QFileInfo>

namespace {

// A failure as the user sees it: the message box (title, empty line, body) and the status label.
struct FailureText {
  LoadController::Failure failure;
  const char16_t* title;
  QStringList body;
  int labelLines;  // the label shows the body's first lines
};

const QString kAskForCode =
    QStringLiteral("Если сбой повторится, обратитесь в Dravik Holding за уточнением кода доступа.");
const QString kCheckCode = QStringLiteral(
    "Проверьте код доступа, который вам прислали из Dravik Holding и повторите транзакцию.");
const QString kFolderRights =
    QStringLiteral("Проверьте права доступа к папке Marvolt и повторите транзакцию.");
const QString kLockNotMade =
    QStringLiteral("Не удалось создать файл блокировки DwnTemp.lock в папке Marvolt.");

const FailureText& textOf(LoadController::Failure failure) {
  using F = LoadController::Failure;
  static const FailureText kTexts[] = {
      {F::DecryptionFailed,
       u"Сбой",
       {QStringLiteral("Расшифровка файла не удалась. Проверьте код доступа и повторите "
                       "транзакцию."),
        kAskForCode},
       2},
      {F::WrongAccessCode,
       u"Неверные исходные данные",
       {QStringLiteral("Вы указали неверный код доступа."), kCheckCode, kAskForCode},
       2},
      {F::NotAuthentic,
       u"Неверные исходные данные",
       {QStringLiteral("Вы указали неверный код доступа, или загрузочный файл поврежден или "
                       "изменен."),
        kCheckCode,
        QStringLiteral("Если сбой повторится, обратитесь в Dravik Holding за новым загрузочным "
                       "файлом.")},
       2},
      {F::WrongPassword,
       u"Неверные исходные данные",
       {QStringLiteral("Вы указали неверный пароль."),
        QStringLiteral("Укажите свой пароль, с которым вы входите в свой Персональный кабинет "
                       "облачного Marvolt или на сайт ") +
            texts::kCompanySite + QStringLiteral(" и повторите транзакцию.")},
       2},
      {F::BadStartDate,
       u"Неверные исходные данные",
       {QStringLiteral("В загрузочном файле не указана верная дата начала загрузки данных."),
        QStringLiteral("Обратитесь в Dravik Holding за новым загрузочным файлом.")},
       2},
      {F::TempFolderNotMade,
       u"Сбой",
       {QStringLiteral("Не удалось создать временную папку DwnTemp в папке Marvolt."),
        kFolderRights},
       2},
      {F::TempFolderForeign,
       u"Сбой",
       {QStringLiteral("Временная папка DwnTemp в папке Marvolt создана другим пользователем или "
                       "открыта для других пользователей, и программа не смогла ее удалить."),
        QStringLiteral("Удалите папку DwnTemp вручную (при необходимости с помощью "
                       "администратора компьютера) и повторите транзакцию.")},
       2},
      {F::MainFileNotWritten,
       u"Сбой",
       {QStringLiteral("Не удалось записать расшифрованный файл во временную папку DwnTemp."),
        QStringLiteral("Проверьте права доступа к папке Marvolt и свободное место на диске и "
                       "повторите транзакцию.")},
       2},
      {F::MainFileUnreadable,
       u"Сбой",
       {QStringLiteral("Не удалось прочитать расшифрованный файл во временной папке DwnTemp."),
        QStringLiteral("Повторите транзакцию. Если сбой повторится, обратитесь в Dravik "
                       "Holding.")},
       2},
      {F::LoadFileInTempFolder,
       u"Сбой",
       {QStringLiteral("Загрузочный файл находится во временной папке DwnTemp, которую программа "
                       "использует для расшифровки."),
        QStringLiteral("Переместите загрузочный файл в другую папку и повторите транзакцию.")},
       2},
      {F::LoadRunning,
       u"Загрузка уже идет",
       {QStringLiteral("Другая копия программы уже загружает данные в эту папку Marvolt."),
        QStringLiteral("Дождитесь окончания той загрузки и повторите транзакцию.")},
       2},
      {F::LockNotMade, u"Сбой", {kLockNotMade, kFolderRights}, 2},
      {F::LockNoSpace,
       u"Сбой",
       {kLockNotMade,
        QStringLiteral("На диске нет свободного места. Освободите место на диске и повторите "
                       "транзакцию.")},
       2},
      {F::LockNotMadeOther,
       u"Сбой",
       {kLockNotMade,
        QStringLiteral("Повторите транзакцию. Если сбой повторится, обратитесь к администратору "
                       "компьютера.")},
       2},
      {F::LockUnusable,
       u"Сбой",
       {QStringLiteral("Файл блокировки DwnTemp.lock в папке Marvolt нельзя использовать: это не "
                       "обычный файл, или программа не может его открыть. Его владелец — "
                       "пользователь %1."),
        QStringLiteral("Удалите этот файл (при необходимости с помощью администратора "
                       "компьютера) и повторите транзакцию.")},
       2},
  };
  for (const FailureText& text : kTexts)
    if (text.failure == failure) return text;
  return kTexts[0];
}

LoadController::Failure failureOf(HeaderOutcome outcome) {
  switch (outcome) {
    case HeaderOutcome::WrongAccessCode:
      return LoadController::Failure::WrongAccessCode;
    case HeaderOutcome::WrongPassword:
      return LoadController::Failure::WrongPassword;
    case HeaderOutcome::BadStartDate:
      return LoadController::Failure::BadStartDate;
    case HeaderOutcome::Unreadable:
    case HeaderOutcome::Ok:
      break;
  }
  return LoadController::Failure::MainFileUnreadable;
}

}  // namespace

QStringList LoadController::failureBody(Failure failure) { return textOf(failure).body; }

bool LoadController::fail(Failure failure, const QString& account) {
  // A stop that came meanwhile (a signal while the key was derived, say) is what ended the load
  // start, whatever it broke on the way: it is told as the stop it is.
  if (stopAsked()) return false;
  const FailureText& text = textOf(failure);
  QStringList body = text.body;
  if (!account.isEmpty()) body.replaceInStrings(QStringLiteral("%1"), account);
  // The load's final message, for its journal entry.
  if (mStarted) mStarted->tell(texts::lines(body));
  mDialogs.showMessage(texts::lines(QStringList{QString::fromUtf16(text.title), QString()} + body));
  mView.setStatusText(texts::lines(body.mid(0, text.labelLines)));
  return false;
}

bool LoadController::takeLoadLock() {
  switch (mStarted->lock.take(mState.f_mv_folder)) {
    case LoadLock::Result::Taken:
      return true;
    case LoadLock::Result::Held:
      return fail(Failure::LoadRunning);
    case LoadLock::Result::NoRights:
      return fail(Failure::LockNotMade);
    case LoadLock::Result::NoSpace:
      return fail(Failure::LockNoSpace);
    case LoadLock::Result::Failed:
      return fail(Failure::LockNotMadeOther);
    case LoadLock::Result::Unusable:
      return fail(Failure::LockUnusable, mStarted->lock.owner());
  }
  return fail(Failure::LockNotMadeOther);
}

// Whether the load file lies in DwnTemp (or deeper): deciphering or a removal there would destroy
// the one file that only the company can send again.
bool LoadController::loadFileInTempFolder(const QString& mvFolder, const QString& loadFile) {
  const QString temp = QFileInfo(tempFolderPath(mvFolder)).canonicalFilePath();
  const QString folder = QFileInfo(loadFile).canonicalPath();
  return !temp.isEmpty() && !folder.isEmpty() &&
         (folder == temp || folder.startsWith(temp + QLatin1Char('/')));
}

bool LoadController::m_set_main_file() {
  // Called on its own, outside a load start, it is a load start of its own (no lock, no journal
  // entry), which its failure ends: nothing of it stays.
  if (!mStarting) {
    mStarted = std::make_unique<StartedLoad>(mState, QString(), mLastSummary);
    if (setMainFile()) return true;
    mStarted.reset();
    return false;
  }
  return setMainFile();
}

bool LoadController::setMainFile() {
  QString code = mView.accessCodeText().trimmed();
  QString password = mView.passwordText().trimmed();
  const WipeOnExit wipeCode(code);
  const WipeOnExit wipePassword(password);

  if (loadFileInTempFolder(mState.f_mv_folder, mState.f_ini_file))
    return fail(Failure::LoadFileInTempFolder);
  // Every failure from here on is the load start's early end: no plaintext stays, and no DwnTemp
  // made empty for nothing.
  mStarted->usesTempFolder();
  TempFolder temp = openTempFolder(mState.f_mv_folder);
  if (temp.outcome == TempFolder::Outcome::NotMade) return fail(Failure::TempFolderNotMade);
  if (temp.outcome == TempFolder::Outcome::Foreign) return fail(Failure::TempFolderForeign);

  const QString mainFile = mainFilePath(tempFolderPath(mState.f_mv_folder), mState.f_ini_file);
  const QByteArray name = fileNameBytes(QFileInfo(mainFile).fileName());
  // A main file of that name left by an earlier program is replaced, never appended to.
  if (!PlaintextFile::removeLeftover(temp.fd.get(), name)) return fail(Failure::MainFileNotWritten);
  int error = 0;
  std::shared_ptr<PlaintextFile> plaintext =
      PlaintextFile::createUnnamed(temp.fd.get(), name, error);
  if (!plaintext) return fail(Failure::MainFileNotWritten);

  // The load file's folder as it is now, and the file read in it: the end of the run removes that
  // file through that folder, and nothing else.
  mStarted->loadFile.pick(mState.f_ini_file);
  const UniqueFd loadFile = mStarted->loadFile.openForReading();
  const Deciphered deciphered = decipherLoadFile(code, loadFile.get(), *plaintext);
  mState.load_file_format = deciphered.format;
  mStarted->readFormat(static_cast<int>(deciphered.format));
  switch (deciphered.outcome) {
    case DecryptOutcome::Done:
      break;
    case DecryptOutcome::MainFileNotWritten:
      return fail(Failure::MainFileNotWritten);
    case DecryptOutcome::NotAuthentic:
      return fail(Failure::NotAuthentic);
    case DecryptOutcome::KeyRefused:
    case DecryptOutcome::LoadFileUnreadable:
      return fail(Failure::DecryptionFailed);
  }
  mState.f_main_file = mainFile;
  mState.main_file = plaintext;

  const HeaderCheck header = checkMainFileHeader(mState.main_file, code, password);
  mView.forgetSecrets();
  // A file that failed its checks is never imported; its plaintext goes with the load start.
  if (header.outcome != HeaderOutcome::Ok) return fail(failureOf(header.outcome));
  mState.start_date = header.startDate;
  return true;
}
