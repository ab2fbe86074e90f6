#include "load/load_controller.h"
#include "load/off_window.h"
#include "loadfile/cipher.h"
#include "loadfile/file_name.h"
#include "loadfile/main_file.h"
#include "loadfile/secrets.h"
#include "loadfile/temp_folder.h"

#include <QFileInfo>

namespace {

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
  // The long part of the load start (a large file, format 2's key), off the window's thread.
  Deciphered deciphered;
  HeaderCheck header;
  mView.setBusyVisible(true);
  runOffThisThread([&] {
    deciphered = decipherLoadFile(code, loadFile.get(), *plaintext);
    if (deciphered.outcome == DecryptOutcome::Done)
      header = checkMainFileHeader(plaintext, code, password);
  });
  mView.setBusyVisible(false);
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

  mView.forgetSecrets();
  // A file that failed its checks is never imported; its plaintext goes with the load start.
  if (header.outcome != HeaderOutcome::Ok) return fail(failureOf(header.outcome));
  mState.start_date = header.startDate;
  return true;
}
