// What happens around a running load: one load per Marvolt folder, the close question answered
// after the run ended, a stop after the last commit, and the ends that must never look like
// success or leave anything behind.
#include "load/load_controller.h"
#include "load/load_lock.h"
#include "load/texts.h"

#include "support/marvolt_fixture.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

using testing_support::FakeView;
using testing_support::lines;
using testing_support::MarvoltInstall;
using testing_support::ScriptedDialogs;
using testing_support::waitUntil;
using Button = Dialogs::Button;

namespace {

// Dialogs whose yes/no question runs `whileOpen` before it is answered, as the real question's
// own event loop lets the run go on meanwhile.
class AnsweringLate : public ScriptedDialogs {
 public:
  std::function<void()> whileOpen;
  bool confirm(const QString& question) override {
    if (whileOpen) whileOpen();
    return ScriptedDialogs::confirm(question);
  }
};

class Lifecycle : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
    view.password = MarvoltInstall::kPassword;
    view.accessCode = MarvoltInstall::kCode;
    controller = std::make_unique<LoadController>(dialogs, view, connection, install.volume0);
    controller->runEnded = [this](bool finished) { outcome = finished ? 1 : 0; };
  }

  void start() {
    dialogs.buttonAnswers.push_back(Button::Cancel);
    dialogs.fileAnswers.push_back(install.loadFile);
    controller->pb_download_Pressed();
  }

  int funds() const {
    SQLite::Database db(install.dbPath.toStdString());
    return db.execAndGet("SELECT count(*) FROM fund_look_up").getInt();
  }

  QTemporaryDir tmp;
  MarvoltInstall install;
  AnsweringLate dialogs;
  FakeView view;
  LoadController::Connection connection;
  std::unique_ptr<LoadController> controller;
  int outcome = -1;
};

const QString kFinished = QStringLiteral(
    "Загрузка данных завершена. Откройте программу Marvolt и проверьте загруженные данные.");

}  // namespace

// Another copy loading into the folder: this load start touches nothing and says why; the
// start-up removal leaves that copy's DwnTemp alone.
TEST_F(Lifecycle, ALoadRunningElsewhereIsWaitedFor) {
  LoadLock other;
  ASSERT_EQ(other.take(install.folder), LoadLock::Result::Taken);
  ASSERT_TRUE(QDir().mkpath(install.folder + "/DwnTemp"));
  testing_support::writeAll(install.folder + "/DwnTemp/theirs", "in use");

  controller->removeLeftoverTemp();
  EXPECT_TRUE(QFileInfo::exists(install.folder + "/DwnTemp/theirs"));
  start();
  const QStringList why = {
      QStringLiteral("Другая копия программы уже загружает данные в эту папку Marvolt."),
      QStringLiteral("Дождитесь окончания той загрузки и повторите транзакцию.")};
  EXPECT_EQ(dialogs.messages, QStringList{lines(QStringList{"Загрузка уже идет", ""} + why)});
  EXPECT_EQ(view.status, lines(why));
  EXPECT_FALSE(controller->runInProgress());
  EXPECT_FALSE(connection);
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_EQ(testing_support::readAll(install.folder + "/DwnTemp/theirs"), "in use");

  // Once that copy is done, the load goes ahead, and its end lets the next one in.
  other.release();
  dialogs.messages.clear();
  ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(other.take(install.folder), LoadLock::Result::Taken);
}

// The run ends while the question is open and the user then says yes: the window closes at once,
// and nothing is kept for a later run.
TEST_F(Lifecycle, CloseAnsweredAfterTheRunEndedClosesAtOnce) {
  start();
  ASSERT_TRUE(controller->runInProgress());
  dialogs.whileOpen = [this] { ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000)); };
  dialogs.confirmAnswers = {true};
  int closes = 0;
  EXPECT_TRUE(controller->requestClose([&] { ++closes; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(view.status, kFinished);

  // A later load ends normally and fires no close of the earlier question.
  dialogs.whileOpen = nullptr;
  outcome = -1;
  ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(closes, 0);
}

// A stop that comes when every module has committed changes nothing: the run finished.
TEST_F(Lifecycle, AStopAfterTheLastCommitEndsAsFinished) {
  Task& task = controller->task_down();
  std::atomic<bool> imported{false};
  std::atomic<bool> stopAsked{false};
  const auto run = task.Run;
  task.Run = [&] {
    run();
    imported = true;
    // The stop arrives now, between the last commit and the end of the run.
    for (int i = 0; i < 500 && !stopAsked; ++i) std::this_thread::sleep_for(10ms);
  };
  start();
  ASSERT_TRUE(waitUntil([&] { return imported.load(); }, 10000));
  int ends = 0;
  controller->stopAndThen([&] { ++ends; });
  stopAsked = true;
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(view.status, kFinished);
  EXPECT_EQ(funds(), 1);
  EXPECT_EQ(ends, 1);
  // The user asked to end: no box holds that up.
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A stop asked during the load start (a signal while the load file is deciphered, say) ends it at
// its next pause, before any run: nothing stored, the load file kept, DwnTemp and the lock gone,
// and only then the end that was asked for.
TEST_F(Lifecycle, AStopDuringTheLoadStartEndsItBeforeTheRun) {
  const QString stopped =
      QStringLiteral("Загрузка прервана: программа закрывается. В базу данных ничего не записано.");
  // The pauses: after the Marvolt folder, after the load file, after deciphering, after the
  // connection. A journal entry exists from the load file on.
  for (int pause = 1; pause <= 4; ++pause) {
    SCOPED_TRACE(pause);
    int polls = 0;
    int ends = 0;
    controller->setStopPoll([&] {
      if (++polls != pause) return;
      controller->stopAndThen([&] {
        ++ends;
        EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
        LoadLock probe;
        EXPECT_EQ(probe.take(install.folder), LoadLock::Result::Taken);
      });
    });
    dialogs.messages.clear();
    start();
    EXPECT_EQ(polls, pause);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_EQ(outcome, -1);
    EXPECT_EQ(view.status, stopped);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(controller->state().main_file);
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    EXPECT_EQ(funds(), 0);
    if (pause >= 2)
      EXPECT_TRUE(controller->lastRunSummary().startsWith(
          "Итог загрузки: прервана\n  Импорт не начинался.\nВремя: "))
          << controller->lastRunSummary().toStdString();
    else
      EXPECT_EQ(controller->lastRunSummary(), QString());
  }
  // A load start after it goes ahead as usual.
  controller->setStopPoll(nullptr);
  start();
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(funds(), 1);
}

// A run that never got its connection is a failure with a message, never a success.
TEST_F(Lifecycle, ARunWithoutAConnectionFails) {
  ASSERT_TRUE(controller->task_down().Start());
  ASSERT_TRUE(waitUntil([this] { return !controller->task_down().IsRunning(); }, 5000));
  QCoreApplication::processEvents();
  const QString why =
      QStringLiteral("Нет подключения к базе данных Marvolt. Повторите транзакцию.");
  EXPECT_EQ(controller->state().error_proc(), why);
  EXPECT_EQ(dialogs.messages, QStringList{lines({"Сбой загрузки данных", "", why})});
}

// Every early end after DwnTemp was made leaves neither plaintext nor an empty DwnTemp, and the
// order of the checks holds: a wrong access code is told even without a database.
TEST_F(Lifecycle, EarlyEndsLeaveNothingBehind) {
  const QString connectionBox =
      lines({"Сбой подключения БД.", "",
             "Перезапустите программу по-новой. В случае, если проблема с подключением "
             "продолжится, обратитесь в службу поддержки Dravik Holding."});
  const QString noDbFolderBox = lines(
      {"Отсутствует база данных", "",
       "В основной программе Marvolt отсутствует база данных или база данных поврждена. "
       "Возможные причины: (1) Не корректная инсталляция программы, если вы впервые ее "
       "инсталлируете на данном компьютере. Попробуйте повторить инсталляцию.(2) Вы меняли "
       "пользовательскую базу данных и не вернули оригинальную базу данных.Запустите основную "
       "программу Marvolt и проверьте, работает ли она правильно."});
  struct Case {
    const char* name;
    std::function<void(Lifecycle&)> arrange;
    QString firstLineOfBox;  // or the whole box when it has no variable part
  };
  const Case cases[] = {
      {"wrong access code, no database",
       [](Lifecycle& t) {
         QFile::remove(t.install.dbPath);
         t.view.accessCode = "ZZ99ZZ";
       },
       "Неверные исходные данные"},
      {"load file unreadable", [](Lifecycle& t) { QFile::remove(t.install.loadFile); }, "Сбой"},
      {"db is a file",
       [](Lifecycle& t) {
         QDir(t.install.folder + "/db").removeRecursively();
         testing_support::writeAll(t.install.folder + "/db", "not a folder");
       },
       noDbFolderBox},
      {"not a database",
       [](Lifecycle& t) { testing_support::writeAll(t.install.dbPath, "text, not a database"); },
       connectionBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lifecycle& t = *this;
    QDir(install.folder + "/DwnTemp").removeRecursively();
    c.arrange(t);
    dialogs.messages.clear();
    start();
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString box = dialogs.messages[0];
    if (c.firstLineOfBox.contains(texts::kEol))
      EXPECT_EQ(box, c.firstLineOfBox);
    else
      EXPECT_EQ(box.section(texts::kEol, 0, 0), c.firstLineOfBox);
    EXPECT_FALSE(controller->runInProgress());
    EXPECT_FALSE(controller->state().main_file);
    EXPECT_FALSE(QFileInfo::exists(install.folder + "/DwnTemp"));
    {
      // The lock went with the load start.
      LoadLock probe;
      EXPECT_EQ(probe.take(install.folder), LoadLock::Result::Taken);
    }
    view.accessCode = MarvoltInstall::kCode;
    QDir(tmp.filePath("root")).removeRecursively();
    ASSERT_TRUE(install.create(tmp.path()));
  }
}

TEST(RunFailureText, EveryKindOfErrorHasAMessage) {
  const QString unexpected = QStringLiteral("Непредвиденный сбой загрузки данных: ");
  struct Case {
    std::exception_ptr error;
    QString text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk on fire")), unexpected + "disk on fire"},
      {std::make_exception_ptr(std::runtime_error("")), unexpected + "неизвестная ошибка."},
      {std::make_exception_ptr(42), unexpected + "неизвестная ошибка."},
      {std::make_exception_ptr(std::bad_alloc()),
       QStringLiteral("Не хватило памяти для загрузки данных. Закройте другие программы и "
                      "повторите транзакцию.")},
  };
  for (const Case& c : cases) EXPECT_EQ(runFailureText(c.error), c.text);
}

// Something under the main file's name that outlives the run's removal is told about, after the
// box about DwnTemp and before the outcome.
TEST_F(Lifecycle, AMainFileNameThatCannotBeRemovedIsTold) {
  controller->setTempRemover(
      [](const TreeEntry& entry) { return entry.isFolder ? EBUSY : removeEntry(entry); });
  SQLite::Database holder(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
  holder.exec("BEGIN IMMEDIATE");  // the run waits in its first module
  start();
  ASSERT_TRUE(controller->runInProgress());
  const QString mainFile = controller->state().f_main_file;
  ASSERT_TRUE(QDir().mkpath(mainFile));
  holder.exec("ROLLBACK");
  ASSERT_TRUE(waitUntil([this] { return outcome >= 0; }, 10000));
  ASSERT_EQ(dialogs.messages.size(), 3);
  EXPECT_EQ(dialogs.messages[1],
            lines({"Ошибка удаления временных файлов", "",
                   "Не удалось удалить расшифрованный файл " + QDir::toNativeSeparators(mainFile) +
                       ". В нем открытым текстом хранятся ваши данные и данные клиентов: удалите "
                       "его вручную."}));
  EXPECT_EQ(dialogs.messages[2], lines({"Загрузка завершена", "", kFinished}));
}
