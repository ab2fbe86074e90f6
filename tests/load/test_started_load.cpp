// What a load holds once its load file is known, and what letting it go early gives back.
#include "load/started_load.h"

#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  bool usesTemp;    // DwnTemp was opened for this load
  bool stopped;     // a stop from outside ended it
  bool journal;     // a load (a check has no entry)
  QString outcome;  // the entry's last line (none for a check)
};

TEST(StartedLoad, ItsEarlyEndGivesEverythingBack) {
  const Case cases[] = {
      {"failure after DwnTemp was used", true, false, true, specified::kSummaryFailed},
      {"stop after DwnTemp was used", true, true, true, specified::kSummaryStopped},
      // Another copy's DwnTemp (its lock was held): not this load's to remove.
      {"failure before DwnTemp was used", false, false, true, specified::kSummaryFailed},
      {"a check", true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.filePath("Marvolt");
    ASSERT_TRUE(QDir().mkpath(folder + "/DwnTemp"));
    const QString journal = tmp.filePath("journal.log");
    testing_support::writeAll(tmp.filePath("load.sql"), "cipher text");
    LoadState state;
    state.f_mv_folder = folder;
    state.f_ini_file = tmp.filePath("load.sql");
    QString summary = QStringLiteral("an earlier load's");
    std::weak_ptr<const PlaintextFile> plaintext;
    {
      StartedLoad load(state, c.journal ? journal : QString(), summary);
      ASSERT_EQ(load.lock.take(folder), LoadLock::Result::Taken);
      state.main_file = PlaintextFile::openExisting(state.f_ini_file);
      plaintext = state.main_file;
      ASSERT_FALSE(plaintext.expired());
      if (c.usesTemp) load.usesTempFolder();
      if (c.stopped) load.stopped();
      load.tell(QStringLiteral("Что было сказано последним."));
      LoadLock other;
      EXPECT_EQ(other.take(folder), LoadLock::Result::Held);
    }
    EXPECT_FALSE(state.main_file);
    EXPECT_TRUE(plaintext.expired());
    EXPECT_EQ(QFileInfo::exists(folder + "/DwnTemp"), !c.usesTemp);
    LoadLock next;
    EXPECT_EQ(next.take(folder), LoadLock::Result::Taken);
    if (!c.journal) {
      EXPECT_FALSE(QFileInfo::exists(journal));
      EXPECT_EQ(summary, QStringLiteral("an earlier load's"));
      continue;
    }
    const QString entry = QString::fromUtf8(testing_support::readAll(journal));
    EXPECT_TRUE(entry.contains(QStringLiteral("load.sql"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(c.outcome)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Что было сказано последним.")))
        << entry.toStdString();
    EXPECT_TRUE(summary.contains(c.outcome)) << summary.toStdString();
  }
}

// The run's end removes DwnTemp and the load file its own way; the started load, let go after
// it, removes nothing more and writes its entry once.
TEST(StartedLoad, AfterTheRunsEndItOnlyLetsGo) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.filePath("Marvolt");
  ASSERT_TRUE(QDir().mkpath(folder + "/DwnTemp"));
  const QString journal = tmp.filePath("journal.log");
  LoadState state;
  state.f_mv_folder = folder;
  QString summary;
  {
    StartedLoad load(state, journal, summary);
    load.usesTempFolder();
    load.filesHandled();
    load.endEntry(RunReport::Outcome::Finished, QStringLiteral("Готово."), {});
  }
  EXPECT_TRUE(QFileInfo::exists(folder + "/DwnTemp"));
  const QString entries = QString::fromUtf8(testing_support::readAll(journal));
  EXPECT_EQ(entries.count(QStringLiteral("Итог загрузки: ")), 1) << entries.toStdString();
  EXPECT_TRUE(entries.contains(specified::kSummaryFinished));
}

}  // namespace
