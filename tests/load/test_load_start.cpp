// The load from the user's side: the load start's checks and dialogs, the run's end, and the
// whole load through the same controller the window uses.
#include "load/load_controller.h"
#include "loadfile/cipher.h"

#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <utility>

using testing_support::FakeView;
using testing_support::lines;
using testing_support::MarvoltInstall;
using testing_support::ScriptedDialogs;
using testing_support::waitUntil;
using Button = Dialogs::Button;

namespace {

// Each test gets its own installation in a fresh temporary folder, and a controller wired to
// scripted dialogs and a fake view. The dialogs take their answers from the queues a test fills.
// outcome stays -1 until runEnded fires, then is 1 for a finished run and 0 for any other end.
class LoadStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
    volume0 = install.volume0;
    folder = install.folder;
    dbPath = install.dbPath;
    loadFile = install.loadFile;
    view.password = MarvoltInstall::kPassword;
    view.accessCode = MarvoltInstall::kCode;
    // The tests read connection after each start to see whether a database connection was made; it
    // is declared before controller, so the controller is destroyed first.
    controller = std::make_unique<LoadController>(dialogs, view, connection, volume0);
    controller->runEnded = [this](bool finished) { outcome = finished ? 1 : 0; };
  }

  void makeLoadFile(const QByteArray& plain) { ASSERT_TRUE(install.pack(plain)); }

  // Answers for a load that goes straight to the load file.
  void answerLoadFile() {
    // The first button answer is Cancel, which on the load-file question opens the file picker
    // (its cancel caption is the find button, as LoadFileDialogCancelledByItsActionButton checks);
    // the picker then returns loadFile.
    dialogs.buttonAnswers.push_back(Button::Cancel);
    dialogs.fileAnswers.push_back(loadFile);
  }

  // Waits for runEnded within waitUntil's default limit; false means the run did not end in time.
  bool runToEnd() {
    return waitUntil([this] { return outcome >= 0; });
  }

  QStringList notes() const { return install.notes(); }
  bool tempGone() const { return install.tempGone(); }

  QTemporaryDir tmp;
  MarvoltInstall install;
  QString volume0, folder, dbPath, loadFile;
  ScriptedDialogs dialogs;
  FakeView view;
  LoadController::Connection connection;
  std::unique_ptr<LoadController> controller;
  int outcome = -1;
};

using specified::kFinished;

}  // namespace

// Blank is judged after trimming, so spaces or a tab count as missing. With both missing only the
// password box shows, so the password is checked before the access code.
TEST_F(LoadStart, MissingTextsAreToldInOrder) {
  using specified::kNoAccessCode;
  using specified::kNoPassword;
  const QString noPasswordBox = specified::box(specified::kNoPasswordTitle, kNoPassword);
  struct Case {
    QString password, code, box, label;
  } cases[] = {
      {"   ", MarvoltInstall::kCode, noPasswordBox, lines(kNoPassword)},
      {"", "", noPasswordBox, lines(kNoPassword)},
      {MarvoltInstall::kPassword, " \t",
       specified::box(specified::kNoAccessCodeTitle, kNoAccessCode), lines(kNoAccessCode)},
  };
  for (const auto& c : cases) {
    dialogs.messages.clear();
    view.password = c.password;
    view.accessCode = c.code;
    // The press counts as handled even though the start stops at the check.
    EXPECT_TRUE(controller->_DownLoad_Action());
    EXPECT_EQ(dialogs.messages, QStringList{c.box});
    EXPECT_EQ(view.status, c.label);
    // Nothing gets as far as a button question.
    EXPECT_TRUE(dialogs.asked.empty());
  }
  EXPECT_FALSE(connection);
}

// With the installed folder removed, the first question is the folder-not-found one; its action
// button, captioned to cancel the load, ends the start without opening a folder picker.
TEST_F(LoadStart, FolderNotFoundAndCancelled) {
  QDir(volume0 + "/Applications").removeRecursively();
  dialogs.buttonAnswers.push_back(Button::Action);
  EXPECT_TRUE(controller->_DownLoad_Action());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const auto& d = dialogs.asked[0];
  EXPECT_EQ(d.message, specified::kFolderNotFound);
  EXPECT_EQ(d.actionCaption, specified::kCancelLoadButton);
  EXPECT_EQ(d.cancelCaption, specified::kFindFolderButton);
  EXPECT_TRUE(d.alternateCaption.isEmpty());
  // The explanation runs to four lines joined by kEol.
  EXPECT_EQ(d.explanation.split(specified::kEol).size(), 4);
  EXPECT_EQ(view.status, specified::kFolderNotFound);
  EXPECT_EQ(dialogs.folderDialogs, 0);
  EXPECT_FALSE(connection);
  EXPECT_FALSE(controller->runInProgress());
}

// The first pass has the folder picker return an empty path; the second gives a folder but has the
// file picker return an empty path. Each ends with a status text only, and no message box.
TEST_F(LoadStart, CancelledPickersEndQuietly) {
  QDir(volume0 + "/Applications").removeRecursively();
  dialogs.buttonAnswers = {Button::Cancel};
  dialogs.folderAnswers = {""};
  controller->_DownLoad_Action();
  EXPECT_EQ(view.status, specified::kFolderNotPicked);

  // Cancel on the folder question opens the folder picker, then Cancel on the load-file question
  // opens the file picker.
  dialogs.buttonAnswers = {Button::Cancel, Button::Cancel};
  dialogs.folderAnswers = {folder};
  dialogs.fileAnswers = {""};
  QDir().mkpath(folder);
  controller->_DownLoad_Action();
  EXPECT_EQ(view.status, specified::kLoadFileNotPicked);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_FALSE(connection);
}

// With the installed folder present, the first question is the load-file one; its action button
// cancels, so no file picker opens.
TEST_F(LoadStart, LoadFileDialogCancelledByItsActionButton) {
  dialogs.buttonAnswers.push_back(Button::Action);
  controller->pb_download_Pressed();
  ASSERT_EQ(dialogs.asked.size(), 1u);  // the folder was found: no folder dialog
  EXPECT_EQ(dialogs.asked[0].message, specified::kFindLoadFile);
  EXPECT_EQ(dialogs.asked[0].cancelCaption, specified::kFindLoadFileButton);
  EXPECT_EQ(dialogs.asked[0].explanation.split(specified::kEol).size(), 3);
  EXPECT_EQ(view.status, specified::kFindLoadFile);
  EXPECT_EQ(dialogs.fileDialogs, 0);
  EXPECT_FALSE(connection);
}

// A drive's root ("C:/", "/") ends with its separator; the installed folder under it has one.
TEST(InstalledMarvoltFolder, OneSeparatorAfterTheRoot) {
  // "C:/" and "/" already end with a separator, so "Applications/Marvolt" is appended directly;
  // "D:/Disk" does not, so one slash is put between.
  const std::pair<QString, QString> cases[] = {
      {"C:/", "C:/Applications/Marvolt"},
      {"/", "/Applications/Marvolt"},
      {"D:/Disk", "D:/Disk/Applications/Marvolt"},
  };
  for (const auto& [volume0, folder] : cases)
    EXPECT_EQ(LoadController::installedMarvoltFolder(volume0), folder) << volume0.toStdString();
}

// Given as a root is, with its separator, volume 0 still leads to the installed folder.
TEST_F(LoadStart, VolumeZeroWithItsSeparatorFindsTheFolder) {
  // volume0 with a trailing slash must still lead to the installed folder; one question and no
  // folder dialog show it was found.
  LoadController rooted(dialogs, view, connection, volume0 + "/");
  dialogs.buttonAnswers.push_back(Button::Action);
  rooted.pb_download_Pressed();
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].message, specified::kFindLoadFile);
  EXPECT_EQ(dialogs.folderDialogs, 0);
}

TEST_F(LoadStart, SuccessfulLoadEndToEnd) {
  answerLoadFile();
  // The connection is set and the controls are off as soon as the press returns, before the run
  // has ended, so the run goes on while the test waits.
  controller->pb_download_Pressed();
  EXPECT_TRUE(connection != nullptr);
  EXPECT_FALSE(view.controlsEnabled);
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(view.status, kFinished);
  EXPECT_EQ(view.total, 100);
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.controlsEnabled);
  // The finished box is its title, an empty line, then the finished text.
  EXPECT_EQ(dialogs.messages, QStringList{lines({specified::kFinishedTitle, "", kFinished})});
  EXPECT_TRUE(tempGone());
  EXPECT_FALSE(QFileInfo::exists(loadFile));
  EXPECT_EQ(notes().size(), 11);
  EXPECT_TRUE(view.statusHistory.contains(specified::kRunBegins));
}

TEST_F(LoadStart, FailureInFifthModuleRollsItBackAndCleansUp) {
  // The test expects the load to fail in the fifth module; its error starts with errorPrefix(4),
  // as sections are counted from zero there, followed by the database's "no such table".
  makeLoadFile(testing_support::fullMainFile(5));
  answerLoadFile();
  controller->pb_download_Pressed();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(outcome, 0);
  const QString why = controller->state().error_proc();
  EXPECT_TRUE(why.startsWith(specified::errorPrefix(4) + "no such table")) << why.toStdString();
  EXPECT_EQ(view.status, why);
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kRunFailedTitle, {why})});
  // Only notes "3" and "4" remain after the failure, against eleven after a full run.
  EXPECT_EQ(notes(), (QStringList{"3", "4"}));
  EXPECT_TRUE(tempGone());
  EXPECT_FALSE(QFileInfo::exists(loadFile));
  EXPECT_FALSE(view.busy);
}

// A folder picked by mistake is told at once and left as it was: no DwnTemp made in it, and its
// own DwnTemp (a folder of the user's, say) not touched.
TEST_F(LoadStart, PickedFolderWithoutDatabaseLeavesNoPlaintext) {
  // Runs once with a picked folder that has no DwnTemp, and once with a DwnTemp of the user's
  // holding a file that must survive.
  for (const bool ownTemp : {false, true}) {
    SCOPED_TRACE(ownTemp);
    const QString other = tmp.filePath(ownTemp ? "notes" : "elsewhere");
    QDir().mkpath(other);
    if (ownTemp && QDir().mkpath(other + "/DwnTemp"))
      testing_support::writeAll(other + "/DwnTemp/notes.txt", "the user's own notes");
    QDir(volume0 + "/Applications").removeRecursively();
    dialogs.messages.clear();
    // Cancel to the folder question, then Cancel to the load-file question; the folder picker
    // answers with a folder that has no database.
    dialogs.buttonAnswers = {Button::Cancel, Button::Cancel};
    dialogs.folderAnswers = {other};
    dialogs.fileAnswers = {loadFile};
    controller->pb_download_Pressed();
    EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kDbNotFoundTitle,
                                                           {specified::kDbNotConnected})});
    EXPECT_EQ(QFileInfo::exists(other + "/DwnTemp"), ownTemp);
    if (ownTemp) {
      EXPECT_EQ(testing_support::readAll(other + "/DwnTemp/notes.txt"), "the user's own notes");
    }
    // No lock file is made either, as the database check comes before the lock is tried.
    EXPECT_FALSE(QFileInfo::exists(other + "/DwnTemp.lock"));
    EXPECT_TRUE(QFileInfo::exists(loadFile));
    EXPECT_FALSE(connection);
    EXPECT_FALSE(controller->runInProgress());
  }
}

TEST_F(LoadStart, NotADatabaseFailsTheConnection) {
  // 4096 bytes of 'x' is not an SQLite database, so connecting fails and the file is left byte for
  // byte as it was.
  testing_support::writeAll(dbPath, QByteArray(4096, 'x'));
  answerLoadFile();
  controller->pb_download_Pressed();
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(specified::kConnectFailedTitle + specified::kEol));
  EXPECT_TRUE(tempGone());
  EXPECT_FALSE(controller->runInProgress());
  EXPECT_EQ(testing_support::readAll(dbPath), QByteArray(4096, 'x'));
}

TEST_F(LoadStart, WrongCodeOrPasswordStartsNothing) {
  // One pair has a wrong access code, the other a wrong password; each gives a single wrong-input
  // box, no run, no connection and no notes, and the load file stays.
  for (const auto& [pwd, code] : {std::pair{MarvoltInstall::kPassword, QStringLiteral("ZZ99ZZ")},
                                  std::pair{QStringLiteral("wrong"), MarvoltInstall::kCode}}) {
    dialogs.messages.clear();
    view.password = pwd;
    view.accessCode = code;
    answerLoadFile();
    controller->pb_download_Pressed();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(specified::kWrongInputTitle));
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_FALSE(connection);
    EXPECT_TRUE(QFileInfo::exists(loadFile));
    EXPECT_TRUE(notes().isEmpty());
  }
}

TEST_F(LoadStart, TempFolderThatCannotBeRemovedGivesTwoBoxesInOrder) {
  // The remover gives EBUSY for every folder and removes every other entry, so the files in
  // DwnTemp go but DwnTemp itself stays.
  controller->setTempRemover(
      [](const TreeEntry& entry) { return entry.isFolder ? EBUSY : removeEntry(entry); });
  answerLoadFile();
  controller->pb_download_Pressed();
  ASSERT_TRUE(runToEnd());
  // The not-removed box is shown before the finished box.
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0],
            specified::box(specified::kTempNotRemovedTitle, {specified::kTempNotRemoved}));
  EXPECT_TRUE(dialogs.messages[1].startsWith(specified::kFinishedTitle));
  // The folder stays, but the plaintext in it and the load file are gone.
  EXPECT_TRUE(QFileInfo::exists(folder + "/DwnTemp"));
  EXPECT_TRUE(QDir(folder + "/DwnTemp").isEmpty());
  EXPECT_FALSE(QFileInfo::exists(loadFile));
}

// A run that never reached its end leaves at most an empty DwnTemp: the next start-up removes that.
// A DwnTemp with content is left alone until the next run's end removes it whole.
TEST_F(LoadStart, StartUpRemovesOnlyAnEmptyDwnTemp) {
  // A DwnTemp with content is left by a new controller's removeLeftoverTemp, with no message; the
  // next run's end then removes it whole.
  QDir().mkpath(folder + "/DwnTemp/sub");
  testing_support::writeAll(folder + "/DwnTemp/load.sql", "left by an older program");
  LoadController next(dialogs, view, connection, volume0);
  next.removeLeftoverTemp();
  EXPECT_EQ(testing_support::readAll(folder + "/DwnTemp/load.sql"), "left by an older program");
  EXPECT_TRUE(QFileInfo(folder + "/DwnTemp/sub").isDir());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  answerLoadFile();
  controller->pb_download_Pressed();
  ASSERT_TRUE(runToEnd());
  EXPECT_TRUE(tempGone());

  // An empty DwnTemp is removed at start-up.
  QDir().mkpath(folder + "/DwnTemp");
  LoadController again(dialogs, view, connection, volume0);
  again.removeLeftoverTemp();
  EXPECT_TRUE(tempGone());

  // marvolt-load looks in the folder it is given.
  const QString other = tmp.filePath("other");
  QDir().mkpath(other + "/DwnTemp");
  // With a folder override, the leftover is looked for in that folder and not in the installed
  // one.
  LoadController console(dialogs, view, connection, volume0);
  console.setMarvoltFolderOverride(other);
  console.removeLeftoverTemp();
  EXPECT_FALSE(QFileInfo::exists(other + "/DwnTemp"));
}

TEST_F(LoadStart, CloseDuringRunWaitsForRollback) {
  // Another program holds the database, so the run is still waiting in its first module.
  SQLite::Database holder(dbPath.toStdString(), SQLite::OPEN_READWRITE);
  // Another connection holding a write transaction makes the run wait, up to the 2000 ms busy
  // timeout, in its first module, so both close requests arrive while it is still running.
  holder.exec("BEGIN IMMEDIATE");
  controller->setBusyTimeoutMs(2000);
  // The stop is to meet the module, not the restore point's copy before it.
  controller->setRestorePoints(false);
  answerLoadFile();
  controller->pb_download_Pressed();
  ASSERT_TRUE(controller->runInProgress());
  EXPECT_FALSE(view.controlsEnabled);
  EXPECT_TRUE(controller->_DownLoad_Action());  // ignored: no dialog is queued, none may show

  bool closed = false;
  // The first confirmation answers no and the second yes. requestClose returns false both times:
  // the second close does not happen at once but waits for the rollback, then calls the callback.
  dialogs.confirmAnswers = {false, true};
  EXPECT_FALSE(controller->requestClose([&] { closed = true; }));  // "no": keeps running
  EXPECT_TRUE(controller->runInProgress());
  EXPECT_FALSE(controller->requestClose([&] { closed = true; }));
  // Releasing the holder lets the run meet the stop and roll back, after which the callback sets
  // closed.
  holder.exec("ROLLBACK");
  ASSERT_TRUE(waitUntil([&] { return closed; }));
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(dialogs.confirmations.size(), 2);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  SQLite::Database db(dbPath.toStdString());
  // The table is empty, so nothing from the stopped module is kept.
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM fund_look_up").getInt(), 0);
  EXPECT_TRUE(tempGone());
  // The run's summary says so: the section under way stopped and rolled back, the rest not run.
  const QString summary = controller->lastRunSummary();
  EXPECT_TRUE(summary.startsWith(specified::kSummaryStopped + "\n  1. " + specified::name(0) +
                                 ": прерван, " + specified::kSectionRolledBack + "; "))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(
      "\n" + specified::sectionsNotLoaded(specified::kCount - 1, specified::kCount) + "\n" +
      specified::kSummaryTime))
      << summary.toStdString();
}
