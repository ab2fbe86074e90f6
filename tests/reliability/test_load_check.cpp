// The check of a load file against the load itself: whatever a file holds, the check changes no
// byte of the database and keeps the load file, and it names the very fault, section and line
// at which a real load of the same file stops; a file it passes, the load loads.
#include "reliability/reliability_fixture.h"

#include "load/load_lock.h"

#include <optional>

namespace reliability {
namespace {

class LoadCheck : public LoadFixture {
 protected:
  // The check as marvolt-load --check starts it; waits for its end when it began. Whether the
  // load would pass; nothing when the check never began.
  std::optional<bool> runCheck() {
    dialogs.messages.clear();
    view.password = kPassword;
    view.accessCode = kCode;
    ended = -1;
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(loadFile);
    controller->checkLoadFile();
    if (!controller->runInProgress()) return std::nullopt;
    EXPECT_TRUE(testing_support::waitUntil([this] { return ended >= 0; })) << "the check hangs";
    return ended == 1;
  }

  // Every file SQLite could have left beside the database, with the database's own bytes.
  QList<QByteArray> databaseFiles() const {
    QList<QByteArray> out{testing_support::readAll(dbPath)};
    for (const char* suffix : {"-journal", "-wal", "-shm"})
      out << (QFileInfo::exists(dbPath + suffix) ? QByteArray("exists") : QByteArray());
    return out;
  }
};

// The 1-based line of `text` on which `needle` first stands; its line count for an empty needle.
std::int64_t lineOf(const QByteArray& text, const QByteArray& needle) {
  const qsizetype at = needle.isEmpty() ? text.size() - 1 : text.indexOf(needle);
  EXPECT_GE(at, 0) << needle.toStdString();
  return text.left(at).count('\n') + 1;
}

TEST_F(LoadCheck, FindsWhereTheLoadStopsAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Section>&)> edit;
    int failing;           // the module at which the load stops; -1: both pass
    QByteArray faultLine;  // text on the line named; empty: the end of the file
    bool truncated = false;
  };
  // A statement between the block's two notes.
  const auto sqlIn = [](int section, const QByteArray& statement) {
    return [section, statement](std::vector<Section>& s) {
      const QByteArray note =
          "INSERT INTO notes VALUES (" + QByteArray::number(section + 1) + ");\n";
      s[section].body = "-- not run\n" + note + statement + "\n" + note;
    };
  };
  const Case cases[] = {
      {"clean", [](auto&) {}, -1, {}},
      {"a missing begin marker", [](auto& s) { s.erase(s.begin() + 6); }, 6, {}},
      {"an end marker missing", [](auto& s) { s[9].end.clear(); }, 9, {}},
      {"a fund number that is no number",
       [](auto& s) { s[0].body = "34;;Fund;;Line\n3x4;;Other;;Line\n"; }, 0, "3x4;;"},
      {"a share price on a day that does not exist",
       [](auto& s) { s[1].body = "2024-06-10;;1.5;;34\n2024-02-30;;1.6;;34\n"; }, 1, "2024-02-30"},
      {"a syntax error", sqlIn(5, "INSER INTO notes VALUES (6);"), 5, "INSER "},
      {"a statement against a missing table",
       sqlIn(7, "/* a comment\n before */ INSERT INTO missing\nVALUES (1);"), 7, "before */"},
      {"a statement the load refuses", sqlIn(10, "BEGIN;"), 10, "BEGIN;"},
      {"an SQL line not in UTF-8", sqlIn(4, "INSERT INTO notes VALUES ('\xC6\xE5\xED\xE0');"), 4,
       "INSERT INTO notes VALUES ('\xC6"},
      // Refused by the first module, before anything is written.
      {"a section beginning inside another",
       sqlIn(3, "INSERT INTO notes VALUES ('Table prod_sell DATA');"), 0, "'Table prod_sell"},
      // A block creates what a later block needs: neither the check nor the load refuses that.
      {"a table made by the load itself",
       [&](auto& s) {
         sqlIn(2, "CREATE TABLE IF NOT EXISTS notes (module INTEGER);\nCREATE TABLE made (x);")(s);
         s[4].body += "INSERT INTO made VALUES (1);\nDELETE FROM made;\n";
       },
       -1,
       {}},
      {"a truncated load file", [](auto&) {}, 8, {}, true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = sections();
    c.edit(list);
    const QByteArray text = mainText(list);
    resetDatabase();
    makeLoadFile(text);
    QByteArray cut = text;
    if (c.truncated) {
      // In the middle of the asset allocation block: ciphertext and plaintext are equally long.
      cut = text.left(text.indexOf("Table asset_alloc DATA") + 30);
      QFile f(loadFile);
      ASSERT_TRUE(f.resize(cut.size()));
    }
    const QList<QByteArray> databaseBefore = databaseFiles();
    const QByteArray loadFileBefore = testing_support::readAll(loadFile);

    const std::optional<bool> passes = runCheck();
    ASSERT_TRUE(passes) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(*passes, c.failing < 0);
    EXPECT_EQ(databaseFiles(), databaseBefore);
    EXPECT_EQ(testing_support::readAll(loadFile), loadFileBefore);
    expectNoPlaintext();
    EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    {
      LoadLock lock;  // released: a load may follow
      EXPECT_EQ(lock.take(folder), LoadLock::Result::Taken);
    }
    const CheckReport report = controller->checkReport();
    ASSERT_EQ(report.sections.size(), std::size_t(kCount));
    EXPECT_EQ(report.passes(), c.failing < 0);
    int firstFault = -1;
    for (int i = 0; i < kCount && firstFault < 0; ++i)
      if (report.sections[i].fault) firstFault = i;
    EXPECT_EQ(firstFault, c.failing);

    const Outcome loaded = runLoad();
    if (c.failing < 0) {
      EXPECT_EQ(loaded, Outcome::Finished) << controller->state().error_proc().toStdString();
      EXPECT_EQ(expectSound(), kCount);
      continue;
    }
    EXPECT_EQ(loaded, Outcome::Killed);
    EXPECT_EQ(expectSound(), c.failing);
    if (firstFault < 0) continue;
    // The same fault, in the load's own words, on the line where it stands.
    const CheckNote& fault = *report.sections[firstFault].fault;
    EXPECT_EQ(fault.message, controller->state().error_proc());
    EXPECT_EQ(fault.line, lineOf(cut, c.faultLine));
  }
}

// An end marker inside the data (a fund's name, a string in a block) ends the section there, as
// the load reads it; the check says so, naming the first line left unread. Nothing else changes.
TEST_F(LoadCheck, ASectionCutShortByItsEndMarkerIsTold) {
  struct Case {
    const char* name;
    int section;
    QByteArray body;
    QByteArray unread;  // the line the check names
  };
  const Case cases[] = {
      {"a fund's name", 0, "34;;Fund;;Line\n35;;Fund END fund_lookup DATA;;Line\n36;;Other;;Line\n",
       "36;;Other"},
      {"a string in a block", 4,
       QByteArray("INSERT INTO notes VALUES ('") + specified::kSections[4].end +
           "');\nINSERT INTO notes VALUES (5);\n",
       "INSERT INTO notes VALUES (5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = sections();
    list[c.section].body = c.body;
    const QByteArray text = mainText(list);
    resetDatabase();
    makeLoadFile(text);
    ASSERT_TRUE(runCheck());
    const CheckReport report = controller->checkReport();
    ASSERT_EQ(report.sections.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(report.sections[i].cutShort.has_value(), i == c.section);
    }
    const std::int64_t line = lineOf(text, c.unread);
    EXPECT_EQ(report.sections[c.section].cutShort->line, line);
    EXPECT_TRUE(report.text().contains(
        QStringLiteral("   Внимание: строка %1 после конца раздела похожа на его данные или SQL — "
                       "возможно, раздел обрезан: маркер его конца оказался внутри данных.")
            .arg(line)))
        << report.text().join('\n').toStdString();
  }
}

// Only what an earlier statement of the load changes is left undecided, and it is told.
TEST_F(LoadCheck, StatementsAfterASchemaChangeAreUndecidedNotRefused) {
  auto list = sections();
  list[3].body = "-- not run\nCREATE TABLE made (x);\nINSERT INTO made VALUES (1);\n" +
                 list[3].body.mid(list[3].body.indexOf('\n') + 1);
  // Left undecided whole: semicolons inside strings, names, comments and a trigger's body do not
  // end them.
  list[4].body +=
      "CREATE TRIGGER made_t AFTER INSERT ON made BEGIN\n  DELETE FROM notes WHERE 0;\nEND;\n"
      "INSERT INTO made SELECT 'a;''b' /* ; */ AS [x;y] UNION ALL SELECT 1 AS \"c;d\";\n";
  list[5].body += "INSERT INTO made (nope) VALUES (1);\n";
  makeLoadFile(mainText(list));
  EXPECT_EQ(runCheck(), std::optional<bool>(true));
  const CheckReport report = controller->checkReport();
  ASSERT_EQ(report.sections.size(), std::size_t(kCount));
  EXPECT_EQ(report.sections[3].items, 4);
  EXPECT_EQ(report.sections[3].undecided, 1);
  EXPECT_EQ(report.sections[4].items, 4);
  EXPECT_EQ(report.sections[4].undecided, 2);
  EXPECT_EQ(report.sections[5].undecided, 1);
  ASSERT_TRUE(report.sections[5].firstUndecided);
  EXPECT_EQ(report.sections[5].firstUndecided->message,
            specified::errorPrefix(5) + "no such table: made (1).");
  // The load then meets the fault the check could not decide.
  EXPECT_EQ(runLoad(), Outcome::Killed);
  EXPECT_EQ(controller->state().error_proc(),
            specified::errorPrefix(5) + "table made has no column named nope (1).");
}

TEST_F(LoadCheck, RespectsTheOneLoadLockAndTheHeaderChecks) {
  makeLoadFile(mainText(sections()));
  const QByteArray loadFileBefore = testing_support::readAll(loadFile);
  {
    LoadLock other;
    ASSERT_EQ(other.take(folder), LoadLock::Result::Taken);
    EXPECT_FALSE(runCheck());
    EXPECT_EQ(dialogs.messages,
              QStringList{specified::box(specified::kLoadRunningTitle, specified::kLoadRunning)});
  }
  view.password = "wrong";
  dialogs.messages.clear();
  dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
  dialogs.fileAnswers.push_back(loadFile);
  controller->checkLoadFile();
  EXPECT_FALSE(controller->runInProgress());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(specified::box(
      specified::kWrongInputTitle, {specified::kWrongPwdLine1, specified::kWrongPwdLine2})));
  EXPECT_EQ(testing_support::readAll(loadFile), loadFileBefore);
  EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
  EXPECT_TRUE(controller->checkReport().sections.empty());
}

}  // namespace
}  // namespace reliability
