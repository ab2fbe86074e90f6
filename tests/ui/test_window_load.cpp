// A whole load through the real window: the typed texts, the button, the bars and the label.
#include "support/specified_texts.h"
#include "support/test_support.h"
#include "ui/main_menu_bar.h"
#include "ui/w_start.h"
#include "ui/window_load_fixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using testing_support::MarvoltInstall;
using testing_support::waitUntil;

TEST_F(WindowLoad, ButtonRunsTheWholeLoad) {
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_TRUE(dbmarvolt != nullptr);
  // During the run a second load cannot be started.
  EXPECT_FALSE(window->pb_download()->isEnabled());
  EXPECT_FALSE(window->DownLoad()->isEnabled());
  ASSERT_TRUE(waitUntil([this] { return ended(); }));

  const QString& done = specified::kFinished;
  EXPECT_EQ(window->lbl_dwn_message()->text(), done);
  EXPECT_EQ(window->pbar_total()->value(), 100);
  EXPECT_TRUE(window->pbar_current()->isHidden());
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kFinishedTitle, {done})});
  EXPECT_TRUE(window->pb_download()->isEnabled());
  EXPECT_TRUE(window->DownLoad()->isEnabled());
  EXPECT_TRUE(install.tempGone());
  EXPECT_FALSE(QFileInfo::exists(install.loadFile));
  EXPECT_EQ(install.notes().size(), 11);
  // The window writes the run's journal entry too (it shows no summary).
  const QStringList entries = install.journalEntries();
  ASSERT_EQ(entries.size(), 1) << entries.join("").toStdString();
  EXPECT_TRUE(entries.front().endsWith(specified::kJournalMessage + done + "\n\n"))
      << entries.front().toStdString();
}

TEST_F(WindowLoad, MenuCommandRunsTheSameLoadAndShowsAFailure) {
  ASSERT_TRUE(install.pack(testing_support::fullMainFile(5)));
  window->DownLoad()->trigger();
  ASSERT_TRUE(waitUntil([this] { return ended(); }));
  const QString label = window->lbl_dwn_message()->text();
  EXPECT_TRUE(label.startsWith(specified::errorPrefix(4)));
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kRunFailedTitle, {label})});
  EXPECT_TRUE(window->pbar_current()->isHidden());
  EXPECT_EQ(install.notes(), (QStringList{"3", "4"}));
  EXPECT_TRUE(install.tempGone());
  EXPECT_FALSE(QFileInfo::exists(install.loadFile));
}

// A format-2 file loads the same way; the journal entry the window writes names its format.
TEST_F(WindowLoad, AFormat2FileLoadsAndItsEntryNamesTheFormat) {
  ASSERT_TRUE(
      install.pack(testing_support::fullMainFile(), MarvoltInstall::kCode, LoadFileFormat::Sealed));
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return ended(); }));
  EXPECT_EQ(dialogs.messages.front().section(specified::kEol, 0, 0), specified::kFinishedTitle);
  EXPECT_EQ(install.notes().size(), 11);
  const QString added = install.journalEntries().join("");
  EXPECT_TRUE(
      added.contains("\n" + specified::kSummaryFinished + "\n" + specified::kSummaryFormat2 + "\n"))
      << added.toStdString();
}

// A changed format-2 file is told in the window's box and label; nothing is loaded or removed.
TEST_F(WindowLoad, AChangedFormat2FileIsRefusedInTheBoxAndTheLabel) {
  ASSERT_TRUE(
      install.pack(testing_support::fullMainFile(), MarvoltInstall::kCode, LoadFileFormat::Sealed));
  QByteArray changed = testing_support::readAll(install.loadFile);
  changed[30] = static_cast<char>(changed[30] ^ 0x10);  // the salt
  testing_support::writeAll(install.loadFile, changed);
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return ended(); }));
  const QStringList& why = specified::kNotAuthentic;
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kWrongInputTitle, why)});
  EXPECT_EQ(window->lbl_dwn_message()->text(), testing_support::lines(why.first(2)));
  EXPECT_TRUE(window->pb_download()->isEnabled());
  EXPECT_TRUE(install.notes().isEmpty());
  EXPECT_TRUE(install.tempGone());
  EXPECT_EQ(testing_support::readAll(install.loadFile), changed);
}

TEST_F(WindowLoad, ClosingDuringARunAsksThenWaitsForTheRollback) {
  SQLite::Database holder(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
  holder.exec("BEGIN IMMEDIATE");  // Marvolt holds the database: the run waits in module 1
  QTest::mouseClick(window->pb_download(), Qt::LeftButton);
  ASSERT_FALSE(window->pb_download()->isEnabled());

  dialogs.confirmAnswers = {true};
  window->pb_close()->click();
  EXPECT_TRUE(window->isVisible());  // not yet: the run must roll back first
  holder.exec("ROLLBACK");
  ASSERT_TRUE(waitUntil([this] { return !window->isVisible(); }));
  EXPECT_EQ(dialogs.confirmations.size(), 1);
  SQLite::Database db(install.dbPath.toStdString());
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM fund_look_up").getInt(), 0);
  EXPECT_TRUE(install.tempGone());
}

// A signal ends the window with 128 + its number, unless the run it stopped had already committed
// its last section: then the load finished, and the exit status says so as the status line does.
