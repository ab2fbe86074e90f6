#include "load/load_controller.h"
#include "load/texts.h"
#include "loadfile/cipher.h"
#include "loadfile/main_file.h"

#include <QFileInfo>

namespace {

// A failure as the user sees it: the message box (title, empty line, body) and the status label.
struct Failure {
  QString title;
  QStringList body;
  QStringList label;
};

Failure decryptionFailed() {
  const QStringList body = {
      QStringLiteral("Расшифровка файла не удалась. Проверьте код доступа и повторите транзакцию."),
      QStringLiteral(
          "Если сбой повторится, обратитесь в Dravik Holding за уточнением кода доступа.")};
  return {QStringLiteral("Сбой"), body, body};
}

Failure wrongAccessCode() {
  const QString what = QStringLiteral("Вы указали неверный код доступа.");
  const QString retry = QStringLiteral(
      "Проверьте код доступа, который вам прислали из Dravik Holding и повторите транзакцию.");
  return {QStringLiteral("Неверные исходные данные"),
          {what, retry,
           QStringLiteral(
               "Если сбой повторится, обратитесь в Dravik Holding за уточнением кода доступа.")},
          {what, retry}};
}

Failure wrongPassword() {
  const QStringList body = {
      QStringLiteral("Вы указали неверный пароль."),
      QStringLiteral("Укажите свой пароль, с которым вы входите в свой Персональный кабинет "
                     "облачного Marvolt или на сайт ") +
          texts::kCompanySite + QStringLiteral(" и повторите транзакцию.")};
  return {QStringLiteral("Неверные исходные данные"), body, body};
}

Failure tempFolderNotMade() {
  const QStringList body = {
      QStringLiteral("Не удалось создать временную папку DwnTemp в папке Marvolt."),
      QStringLiteral("Проверьте права доступа к папке Marvolt и повторите транзакцию.")};
  return {QStringLiteral("Сбой"), body, body};
}

Failure mainFileNotWritten() {
  const QStringList body = {
      QStringLiteral("Не удалось записать расшифрованный файл во временную папку DwnTemp."),
      QStringLiteral("Проверьте права доступа к папке Marvolt и свободное место на диске и "
                     "повторите транзакцию.")};
  return {QStringLiteral("Сбой"), body, body};
}

Failure mainFileUnreadable() {
  const QStringList body = {
      QStringLiteral("Не удалось прочитать расшифрованный файл во временной папке DwnTemp."),
      QStringLiteral("Повторите транзакцию. Если сбой повторится, обратитесь в Dravik Holding.")};
  return {QStringLiteral("Сбой"), body, body};
}

Failure badStartDate() {
  const QStringList body = {
      QStringLiteral("В загрузочном файле не указана верная дата начала загрузки данных."),
      QStringLiteral("Обратитесь в Dravik Holding за новым загрузочным файлом.")};
  return {QStringLiteral("Неверные исходные данные"), body, body};
}

Failure loadFileInTempFolder() {
  const QStringList body = {
      QStringLiteral("Загрузочный файл находится во временной папке DwnTemp, которую программа "
                     "использует для расшифровки."),
      QStringLiteral("Переместите загрузочный файл в другую папку и повторите транзакцию.")};
  return {QStringLiteral("Сбой"), body, body};
}

Failure headerFailure(HeaderOutcome outcome) {
  switch (outcome) {
    case HeaderOutcome::WrongAccessCode:
      return wrongAccessCode();
    case HeaderOutcome::WrongPassword:
      return wrongPassword();
    case HeaderOutcome::BadStartDate:
      return badStartDate();
    case HeaderOutcome::Unreadable:
    case HeaderOutcome::Ok:
      break;
  }
  return mainFileUnreadable();
}

}  // namespace

bool LoadController::m_set_main_file() {
  const auto fail = [this](const Failure& failure) {
    mDialogs.showMessage(texts::lines(QStringList{failure.title, QString()} + failure.body));
    mView.setStatusText(texts::lines(failure.label));
    return false;
  };

  const QString code = mView.accessCodeText().trimmed();
  const QString tempFolder = tempFolderPath(mState.f_mv_folder);
  if (!ensureTempFolder(tempFolder)) return fail(tempFolderNotMade());

  const QString mainFile = mainFilePath(tempFolder, mState.f_ini_file);
  // The main file takes the load file's name: deciphering would destroy a load file kept there.
  if (QFileInfo::exists(mainFile) &&
      QFileInfo(mainFile).canonicalFilePath() == QFileInfo(mState.f_ini_file).canonicalFilePath())
    return fail(loadFileInTempFolder());
  if (!removeOldMainFile(mainFile)) return fail(mainFileNotWritten());

  switch (decryptFile(code, mState.f_ini_file, mainFile)) {
    case DecryptOutcome::Done:
      break;
    case DecryptOutcome::MainFileNotWritten:
      return fail(mainFileNotWritten());
    case DecryptOutcome::KeyRefused:
    case DecryptOutcome::LoadFileUnreadable:
      return fail(decryptionFailed());
  }
  mState.f_main_file = mainFile;

  const HeaderCheck header = checkMainFileHeader(mainFile, code, mView.passwordText().trimmed());
  if (header.outcome != HeaderOutcome::Ok) {
    // A file that failed its checks is never imported; its plaintext must not wait on disk.
    discardMainFile(mainFile);
    return fail(headerFailure(header.outcome));
  }
  mState.start_date = header.startDate;
  return true;
}
