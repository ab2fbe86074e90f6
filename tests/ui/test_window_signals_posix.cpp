// The window's exit status when a signal ends it: SIGTERM and SIGHUP; a signal during the load
// start.
#include "app/app.h"
#include "support/specified_texts.h"
#include "ui/w_start.h"
#include "ui/window_load_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

using testing_support::MarvoltInstall;
using testing_support::waitUntil;
using namespace std::chrono_literals;

TEST_F(WindowLoad, ASignalsExitStatusFollowsTheRunsOutcome) {
  std::vector<int> quitCodes;
  window->setQuitHandler([&](int code) { quitCodes.push_back(code); });
  Task& task = window->task_down();
  std::atomic<bool> imported{false};
  std::atomic<bool> signalled{false};
  const auto run = task.Run;
  task.Run = [&] {
    run();
    imported = true;
    // The signal arrives now, between the last commit and the end of the run.
    for (int i = 0; i < 500 && !signalled; ++i) std::this_thread::sleep_for(10ms);
  };
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return imported.load(); }));
  window->endForSignal(SIGTERM);
  signalled = true;
  ASSERT_TRUE(waitUntil([&] { return !quitCodes.empty(); }));
  EXPECT_EQ(quitCodes, std::vector<int>{0});
  EXPECT_EQ(window->lbl_dwn_message()->text(), specified::kFinished);

  // During a run that the signal stops, and with no run at all: 128 + N.
  task.Run = run;
  ASSERT_TRUE(install.pack(testing_support::fullMainFile()));
  window->tf_pwd()->setText(MarvoltInstall::kPassword);
  window->tf_access_code()->setText(MarvoltInstall::kCode);
  SQLite::Database holder(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
  holder.exec("BEGIN IMMEDIATE");  // the run waits in module 1
  dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
  dialogs.fileAnswers.push_back(install.loadFile);
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_TRUE(window->task_down().IsRunning());
  window->endForSignal(SIGTERM);
  holder.exec("ROLLBACK");
  ASSERT_TRUE(waitUntil([&] { return quitCodes.size() == 2; }));
  EXPECT_EQ(quitCodes[1], 128 + SIGTERM);
  window->endForSignal(SIGHUP);
  EXPECT_EQ(quitCodes, (std::vector<int>{0, 128 + SIGTERM, 128 + SIGHUP}));
}

// The window as the program starts it, signals and all: a signal while the load file is
// deciphered (outside the event loop) ends the load start at its next pause. No run, nothing
// written, the load file kept for another try, and the program ends with 128 + N.
TEST_F(WindowLoad, ASignalDuringDecipheringEndsTheLoadStartWithoutARun) {
  stopWindowOnSignals(*window);
  std::vector<int> quitCodes;
  window->setQuitHandler([&](int code) { quitCodes.push_back(code); });
  Task& task = window->task_down();
  std::atomic<bool> ran{false};
  const auto run = task.Run;
  task.Run = [&] {
    ran = true;
    run();
  };
  // Room for the signal to come while this is deciphered.
  QByteArray padding;
  const QByteArray line = "-- " + QByteArray(1020, '-') + "\n";
  for (int i = 0; i < 128 * 1024; ++i) padding += line;
  ASSERT_TRUE(install.pack(testing_support::fullMainFile() + padding));
  const QByteArray cipherText = testing_support::readAll(install.loadFile);
  // DwnTemp is made right before the deciphering.
  const QString temp = install.folder + "/DwnTemp";
  ASSERT_FALSE(QFileInfo::exists(temp));
  std::thread signaller([&temp] {
    for (int i = 0; i < 10000; ++i) {
      if (QFileInfo::exists(temp)) {
        ::kill(::getpid(), SIGTERM);
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  signaller.join();
  EXPECT_EQ(quitCodes, std::vector<int>{128 + SIGTERM});
  EXPECT_FALSE(task.IsRunning());
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(window->lbl_dwn_message()->text(), specified::kStoppedNothingWritten);
  EXPECT_EQ(dialogs.messages, QStringList());
  EXPECT_EQ(install.notes(), QStringList());
  EXPECT_EQ(testing_support::readAll(install.loadFile), cipherText);
  EXPECT_TRUE(install.tempGone());
}
