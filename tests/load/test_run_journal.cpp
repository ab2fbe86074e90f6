// What a load leaves for support: the summary of its counts and the journal entry of every load,
// with nothing secret and nothing of the main file in it, and which entries a journal past its
// limit keeps. How the journal file itself is kept (POSIX modes, bounded memory) is tested in
// test_run_journal_posix.cpp.
#include "load/journal.h"
#include "load/load_controller.h"
#include "load/run_report.h"

#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

using testing_support::FakeView;
using testing_support::MarvoltInstall;
using testing_support::ScriptedDialogs;
using testing_support::waitUntil;

namespace {

using specified::kFinished;

// A main file with the fixture's header and the given SQL for each block (step 3 first).
QByteArray mainFile(const QByteArray& funds, const QByteArray& prices,
                    const std::map<int, QByteArray>& blocks) {
  QByteArray f = testing_support::fullMainFile();
  f.truncate(f.indexOf("fund_lookup DATA"));
  f += "fund_lookup DATA\n" + funds + "END fund_lookup DATA\n";
  f += "share_price DATA\n" + prices + "END share_price DATA\n";
  for (int i = specified::kFirstSqlBlock; i < specified::kCount; ++i) {
    const int step = i + 1;
    f += QByteArray(specified::kSections[i].begin) + "\n-- skipped\n";
    const auto block = blocks.find(step);
    f += block != blocks.end() ? block->second
                               : "INSERT INTO notes VALUES ('" + QByteArray::number(step) + "');\n";
    const QByteArray end = testing_support::endLine(i);
    if (!end.isEmpty()) f += end + "\n";
  }
  return f;
}

// Times and the moment of the entry vary; everything else is pinned.
QString normalised(QString text) {
  text.replace(QRegularExpression(QStringLiteral("\\d+\\.\\d{3} с")), QStringLiteral("T с"));
  text.replace(
      QRegularExpression(
          QStringLiteral("^===== \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d) "),
          QRegularExpression::MultilineOption),
      QStringLiteral("===== WHEN "));
  return text;
}

// A loaded section's state in its summary line, before its counts.
QString loaded(const QString& counts) { return specified::kSectionLoaded + "; " + counts; }

QString sectionLines(int from, int to, const QString& what) {
  QStringList out;
  for (int step = from; step <= to; ++step)
    out << QStringLiteral("  %1. %2: %3; T с").arg(step).arg(specified::name(step - 1), what);
  return out.join('\n');
}

class RunJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
    journal = tmp.filePath("data/Marvolt Downloader/journal.log");
    view.password = MarvoltInstall::kPassword;
    view.accessCode = MarvoltInstall::kCode;
    controller = std::make_unique<LoadController>(dialogs, view, connection, install.volume0);
    controller->setJournalPath(journal);
    // These entries pin the sections' lines whole; the restore point's line is pinned with the
    // restore points' own tests.
    controller->setRestorePoints(false);
    controller->runEnded = [this](bool) { ended = true; };
  }

  // One load of `plain`, to its end.
  void load(const QByteArray& plain) {
    ASSERT_TRUE(install.pack(plain));
    loadFileSize = QFileInfo(install.loadFile).size();
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(install.loadFile);
    controller->pb_download_Pressed();
    ASSERT_TRUE(waitUntil([this] { return !controller->runInProgress(); }, 10000));
  }

  QString entryStart() const {
    return QStringLiteral(
               "===== WHEN test_run_journal\nЗагрузочный файл: load.sql, %1 байт\n"
               "Папка Marvolt: %2\n")
        .arg(loadFileSize)
        .arg(QDir::toNativeSeparators(install.folder));  // as the system writes its paths
  }

  QTemporaryDir tmp;
  MarvoltInstall install;
  QString journal;
  qint64 loadFileSize = 0;
  ScriptedDialogs dialogs;
  FakeView view;
  LoadController::Connection connection;
  std::unique_ptr<LoadController> controller;
  bool ended = false;
};

// Every row of a table by rowid, to tell what a load inserted, deleted and changed.
std::map<std::int64_t, std::string> rows(const QString& dbPath, const char* table) {
  SQLite::Database db(dbPath.toStdString());
  SQLite::Statement q(db, std::string("SELECT rowid, * FROM ") + table);
  std::map<std::int64_t, std::string> out;
  while (q.executeStep()) {
    std::string row;
    for (int i = 1; i < q.getColumnCount(); ++i) row += q.getColumn(i).getString() + "|";
    out[q.getColumn(0).getInt64()] = row;
  }
  return out;
}

}  // namespace

// The summary's counts are what the database gained: funds and prices row by row, the SQL blocks
// as SQLite counts their inserted, updated and deleted rows.
TEST_F(RunJournal, SummaryCountsWhatTheDatabaseGained) {
  {
    SQLite::Database db(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
    db.exec(
        "INSERT INTO fund_look_up (fund_number, fund_name, line, p_schedule, company) VALUES (34, "
        "'Known', 'L', 'yearly', 'N/A');"
        "INSERT INTO share_price (date, share_price, fund_number) VALUES ('2024-06-07 00:00:00', "
        "1.4, 34);"  // before the start
        "INSERT INTO share_price (date, share_price, fund_number) VALUES ('2024-06-12 00:00:00', "
        "9.9, 35);"  // replaced
        "INSERT INTO notes VALUES ('old1'), ('old2');");
  }
  const auto fundsBefore = rows(install.dbPath, "fund_look_up");
  const auto pricesBefore = rows(install.dbPath, "share_price");
  const auto notesBefore = rows(install.dbPath, "notes");

  // Fund 34 is known already; 2024-06-11 and -12 are weekdays without a price for fund 34.
  load(mainFile("34;;Fund;;Line\n36;;Fund 36;;Line\n", "2024-06-10;;1.5;;34\n2024-06-13;;1.6;;34\n",
                {{3,
                  "INSERT INTO notes VALUES ('a');\nINSERT INTO notes VALUES ('b');\n"
                  "DELETE FROM notes WHERE module = 'old1';\n"},
                 {4, "UPDATE notes SET module = 'new2' WHERE module = 'old2';\n"},
                 {5, ""}}));
  ASSERT_TRUE(ended);
  ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('\n').toStdString();

  const QString summary =
      specified::kSummaryFinished + "\n" + sectionLines(1, 1, loaded("добавлено строк: 1")) + '\n' +
      sectionLines(2, 2, loaded("удалено строк: 1; добавлено строк: 2; дозаполнено цен: 2")) +
      '\n' + sectionLines(3, 3, loaded("изменено строк: 3")) + '\n' +
      sectionLines(4, 4, loaded("изменено строк: 1")) + '\n' +
      sectionLines(5, 5, loaded("изменено строк: 0")) + '\n' +
      sectionLines(6, specified::kCount, loaded("изменено строк: 1")) + "\n" +
      specified::kSummaryTime + "T с";
  EXPECT_EQ(normalised(controller->lastRunSummary()), summary);

  // The same counts, from the database.
  const auto fundsAfter = rows(install.dbPath, "fund_look_up");
  EXPECT_EQ(fundsAfter.size() - fundsBefore.size(), 1u);
  // Rowids of deleted prices come back; a price row is known by its values.
  const auto pricesAfter = rows(install.dbPath, "share_price");
  std::multiset<std::string> pricesLeft;
  for (const auto& [rowid, row] : pricesAfter) pricesLeft.insert(row);
  int removed = 0;
  for (const auto& [rowid, row] : pricesBefore) {
    const auto left = pricesLeft.find(row);
    if (left == pricesLeft.end())
      ++removed;
    else
      pricesLeft.erase(left);
  }
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(pricesLeft.size(), 2u + 2u);  // added and filled
  const auto notesAfter = rows(install.dbPath, "notes");
  int changed = 0;
  for (const auto& [rowid, row] : notesBefore) {
    const auto after = notesAfter.find(rowid);
    changed += after == notesAfter.end() || after->second != row ? 1 : 0;
  }
  for (const auto& [rowid, row] : notesAfter) changed += notesBefore.count(rowid) ? 0 : 1;
  EXPECT_EQ(changed, 3 + 1 + 0 + 8);

  // The journal's entry holds the same summary.
  EXPECT_EQ(normalised(QString::fromUtf8(testing_support::readAll(journal))),
            entryStart() + summary + "\n" + specified::kJournalMessage + kFinished + "\n\n");
}

// An entry for a success and for each kind of failure, the password, the access code and the main
// file's lines never in it; of a database failure it keeps SQLite's codes and where the block's SQL
// starts, never SQLite's message, which may quote the company's SQL or a client's data.
TEST_F(RunJournal, EntriesOfSuccessAndFailureHoldNoSecretAndNoLineOfTheMainFile) {
  struct Case {
    const char* name;
    QByteArray plain;
    QString password;
    QString tail;  // the entry after its first three lines
    QString told;  // the explanation the user was told, SQLite's text in full; empty: not pinned
  };
  const QByteArray secretSql =
      "INSERT INTO notes VALUES ('Иванов Иван Петрович' 'счет 40817810099910004312');\n";
  const QByteArray unfinishedSql =
      "INSERT INTO notes VALUES ('Иванова Мария Сергеевна);\nINSERT INTO notes VALUES (1);\n";
  const QByteArray noSuchColumnSql = "INSERT INTO notes VALUES (Петров_паспорт_4510123456);\n";
  const QByteArray raiseSql =
      "CREATE TRIGGER t BEFORE INSERT ON notes "
      "BEGIN SELECT RAISE(ABORT, 'Сидоров, паспорт 4511 654321'); END;\n"
      "INSERT INTO notes VALUES (1);\n";
  const QByteArray loneQuoteSql =
      "CREATE TRIGGER t BEFORE INSERT ON notes "
      "BEGIN SELECT RAISE(ABORT, '\"Кузнецов, счет 40817810000000000001'); END;\n"
      "INSERT INTO notes VALUES (1);\n";
  const auto failedBlock = [](const QByteArray& plain, const QByteArray& sql, int step, int code,
                              int extended, int notRun, const char* prefix) {
    const qint64 sqlLine = plain.left(plain.indexOf(sql)).count('\n') + 1;
    QString tail =
        specified::kSummaryFailed + "\n" + sectionLines(1, 1, loaded("добавлено строк: 1")) + '\n' +
        sectionLines(2, 2, loaded("удалено строк: 0; добавлено строк: 1; дозаполнено цен: 0")) +
        '\n';
    if (step > 3) tail += sectionLines(3, step - 1, loaded("изменено строк: 1")) + "\n";
    tail +=
        sectionLines(step, step,
                     "сбой, " + specified::kSectionRolledBack +
                         QStringLiteral("; код ошибки SQLite %1, расширенный %2; SQL со строки %3")
                             .arg(code)
                             .arg(extended)
                             .arg(sqlLine)) +
        "\n" + specified::sectionsNotLoaded(notRun, specified::kCount) + "\n" +
        specified::kSummaryTime + "T с\n" + specified::kJournalMessage + QString::fromUtf8(prefix) +
        QStringLiteral("код ошибки SQLite %1, расширенный %2.\n\n").arg(code).arg(extended);
    return tail;
  };
  const char* const personal = specified::kSections[2].errorPrefix;
  const char* const tree = specified::kSections[4].errorPrefix;
  const QByteArray withSecret =
      mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5;;34\n", {{5, secretSql}});
  const QByteArray withUnfinished =
      mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5;;34\n", {{3, unfinishedSql}});
  const QByteArray withNoSuchColumn =
      mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5;;34\n", {{3, noSuchColumnSql}});
  const QByteArray withRaise =
      mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5;;34\n", {{3, raiseSql}});
  const QByteArray withLoneQuote =
      mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5;;34\n", {{3, loneQuoteSql}});
  const Case cases[] = {
      {"success",
       testing_support::fullMainFile(),
       MarvoltInstall::kPassword,
       specified::kSummaryFinished + "\n" + sectionLines(1, 1, loaded("добавлено строк: 1")) +
           '\n' +
           sectionLines(2, 2, loaded("удалено строк: 0; добавлено строк: 2; дозаполнено цен: 0")) +
           '\n' + sectionLines(3, specified::kCount, loaded("изменено строк: 1")) + "\n" +
           specified::kSummaryTime + "T с\n" + specified::kJournalMessage + kFinished + "\n\n",
       {}},
      {"syntax error near a token of the block", withSecret, MarvoltInstall::kPassword,
       failedBlock(withSecret, secretSql, 5, 1, 1, specified::kCount - 5, tree),
       QString::fromUtf8(tree) + "near \"'счет 40817810099910004312'\": syntax error (1)."},
      {"a string left open to the block's end", withUnfinished, MarvoltInstall::kPassword,
       failedBlock(withUnfinished, unfinishedSql, 3, 1, 1, specified::kCount - 3, personal),
       QString::fromUtf8(personal) + "unrecognized token: \"'Иванова Мария Сергеевна);\nINSERT "
                                     "INTO notes VALUES (1);\" (1)."},
      {"a name that is no column", withNoSuchColumn, MarvoltInstall::kPassword,
       failedBlock(withNoSuchColumn, noSuchColumnSql, 3, 1, 1, specified::kCount - 3, personal),
       QString::fromUtf8(personal) + "no such column: Петров_паспорт_4510123456 (1)."},
      {"a RAISE text", withRaise, MarvoltInstall::kPassword,
       failedBlock(withRaise, raiseSql, 3, 19, 1811, specified::kCount - 3, personal),
       QString::fromUtf8(personal) + "Сидоров, паспорт 4511 654321 (19)."},
      {"a lone double quote before the secret", withLoneQuote, MarvoltInstall::kPassword,
       failedBlock(withLoneQuote, loneQuoteSql, 3, 19, 1811, specified::kCount - 3, personal),
       QString::fromUtf8(personal) + "\"Кузнецов, счет 40817810000000000001 (19)."},
      {"a failure on a data line",
       mainFile("34;;Fund;;Line\n", "2024-06-10;;1.5x;;34\n", {}),
       MarvoltInstall::kPassword,
       specified::kSummaryFailed + "\n" + sectionLines(1, 1, loaded("добавлено строк: 1")) + '\n' +
           sectionLines(2, 2, "сбой, " + specified::kSectionRolledBack + "; строка 8") + '\n' +
           specified::sectionsNotLoaded(specified::kCount - 2, specified::kCount) + "\n" +
           specified::kSummaryTime + "T с\n" + specified::kJournalMessage +
           specified::lineFault(specified::name(1), 8, specified::kPriceNotNumber) + "\n\n",
       {}},
      {"wrong password, before the import",
       testing_support::fullMainFile(),
       QStringLiteral("Неверный-пароль-7"),
       specified::kSummaryFailed + "\n" + specified::kImportNotBegun + "\n" +
           specified::kSummaryTime + "T с\n" + specified::kJournalMessage +
           specified::kWrongPwdLine1 + "\n  " + specified::kWrongPwdLine2 + "\n\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(journal);
    connection.reset();             // closed first: Windows removes no file that is open
    QFile::remove(install.dbPath);  // each case from an empty database
    ASSERT_TRUE(install.create(tmp.path()));
    dialogs.messages.clear();
    view.password = c.password;
    view.accessCode = MarvoltInstall::kCode;
    load(c.plain);
    ASSERT_EQ(dialogs.messages.size(), 1);

    const QString text = QString::fromUtf8(testing_support::readAll(journal));
    EXPECT_EQ(normalised(text), entryStart() + c.tail);
    EXPECT_FALSE(text.contains(c.password));
    EXPECT_FALSE(text.contains(MarvoltInstall::kCode));
    const QString summary = controller->lastRunSummary();
    // Every line of the main file but the section markers, whose names failures may quote.
    for (const QByteArray& line : c.plain.split('\n')) {
      const QString l = QString::fromUtf8(line).trimmed();
      if (l.isEmpty() || l.contains("DATA") || l.contains(" OK") || l.startsWith("End ")) continue;
      EXPECT_FALSE(text.contains(l)) << l.toStdString();
      EXPECT_FALSE(summary.contains(l)) << l.toStdString();
    }
    // Neither a client's data nor any of SQLite's message.
    for (const char* fragment :
         {"Иванов", "40817810", "Петров", "4510123456", "Сидоров", "654321", "Кузнецов",
          "syntax error", "no such column", "unrecognized token"}) {
      EXPECT_FALSE(text.contains(QString::fromUtf8(fragment))) << fragment;
      EXPECT_FALSE(summary.contains(QString::fromUtf8(fragment))) << fragment;
    }
    // The user is told SQLite's text in full, as before.
    if (!c.told.isEmpty()) {
      EXPECT_EQ(dialogs.messages[0], specified::box(specified::kRunFailedTitle, {c.told}));
      EXPECT_EQ(controller->state().error_proc(), c.told);
    }
  }
}

// A journal that cannot be written changes nothing for the load.
TEST_F(RunJournal, AnUnwritableJournalDoesNotHoldUpTheLoad) {
  testing_support::writeAll(tmp.filePath("a-file"), "x");
  controller->setJournalPath(tmp.filePath("a-file/journal.log"));
  load(testing_support::fullMainFile());
  EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kFinishedTitle, {kFinished})});
  EXPECT_EQ(install.notes().size(), specified::kSqlBlocks);
  EXPECT_FALSE(controller->lastRunSummary().isEmpty());
}

// A journal past its limit keeps the newest entries that fit whole beside the new one, in three
// quarters of the limit: one that fits to the byte stays, one a byte too long goes.
TEST(JournalLimit, KeepsTheNewestEntriesThatFitWhole) {
  // An entry of exactly `bytes` bytes, numbered.
  const auto entry = [](int n, qsizetype bytes) {
    const QString head = QString::fromLatin1(kJournalEntryMark) + QString::number(n) + '\n';
    return head + QString(bytes - head.size() - 2, QLatin1Char('x')) + "\n\n";
  };
  constexpr qsizetype kEntry = 200;
  constexpr qint64 kLimit = 4 * kEntry;  // four entries fill it
  struct Case {
    const char* name;
    qsizetype room;  // for the older entries, beside the new one
    int kept;
  };
  const Case cases[] = {
      {"room for two entries to the byte", 2 * kEntry, 2},
      {"a byte short of two entries", 2 * kEntry - 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("Marvolt Downloader/journal.log");
    QStringList entries;
    for (int n = 1; n <= 4; ++n) {
      entries << entry(n, kEntry);
      appendToJournal(path, entries.last(), kLimit);
    }
    ASSERT_EQ(QString::fromUtf8(testing_support::readAll(path)), entries.join(QString()));
    // The new entry takes what the room leaves of three quarters of the limit.
    const QString newest = entry(5, kLimit / 4 * 3 - c.room);
    appendToJournal(path, newest, kLimit);
    EXPECT_EQ(QString::fromUtf8(testing_support::readAll(path)),
              entries.mid(entries.size() - c.kept).join(QString()) + newest);
  }
}
