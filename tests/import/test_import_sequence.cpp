#include "import_fixture.h"

#include "support/specified_texts.h"

namespace import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

using specified::kSections;

// The main file's sections in the order the company writes them; each SQL block records its step.
// `broken` (1-based) spoils that step's section.
QByteArray mainFile(int broken = 0) {
  QByteArray file = "code\npassword\n2024-06-10\n";
  file += QByteArray(kSections[0].begin) + "\n1;;One;;L\n";
  file += broken == 1 ? "2;;no line\n" : "2;;Two;;L\n";
  file += QByteArray(kSections[0].end) + "\n" + kSections[1].begin + "\n2024-06-10;;1.5;;1\n";
  file += broken == 2 ? "2024-06-11;;x;;1\n" : "2024-06-11;;1.6;;1\n";
  file += QByteArray(kSections[1].end) + "\n";
  for (int i = specified::kFirstSqlBlock; i < specified::kCount; ++i) {
    const int step = i + 1;
    const QByteArray sql =
        step == broken ? QByteArray("insert into nowhere values (1);")
                       : "insert into adv (name) values ('" + QByteArray::number(step) + "');";
    file += QByteArray(kSections[i].begin) + "\n--\n" + sql + "\n";
    // The career block is closed by the tree view's begin line.
    const bool closedByNext = i + 1 < specified::kCount &&
                              QByteArray(kSections[i].end) == QByteArray(kSections[i + 1].begin);
    if (!closedByNext) file += QByteArray(kSections[i].end) + "\n";
  }
  return file;
}

// The names each SQL block records, from step `from` to step `to` (1-based, inclusive).
std::vector<std::vector<std::string>> blockSteps(int from, int to) {
  std::vector<std::vector<std::string>> out;
  for (int step = from; step <= to; ++step) out.push_back({std::to_string(step)});
  return out;
}

class ImportSequence : public ImportFixture {
 protected:
  void runSequence() {
    // Left over from an earlier run: the first step must still show 0.
    state.set_progress(55, QStringLiteral("old"));
    runOnWorker([](Importer& importer) {
      importer.m_main_dwn_proc();
      return true;
    });
  }
};

TEST_F(ImportSequence, AllStepsInOrder) {
  writeMain(mainFile());
  runSequence();
  EXPECT_EQ(end, End::Finished);
  const auto posted = task.takePosted();
  ASSERT_EQ(posted.size(), 2u * specified::kCount);
  double last = 0;
  for (int i = 0; i < specified::kCount; ++i) {
    EXPECT_EQ(posted[2 * i].first, specified::announcement(i));
    EXPECT_EQ(posted[2 * i].second, kSections[i].before);
    EXPECT_EQ(posted[2 * i + 1].first, specified::success(i));
    EXPECT_EQ(posted[2 * i + 1].second, kSections[i].after);
  }
  for (const auto& [message, percent] : posted) {
    EXPECT_GE(percent, last) << message.toStdString();
    last = percent;
  }
  EXPECT_EQ(rows("select name from adv order by id"),
            blockSteps(specified::kFirstSqlBlock + 1, specified::kCount));
  EXPECT_EQ(rows("select count(*) from fund_look_up"), (Rows{{"2"}}));
  EXPECT_EQ(rows("select count(*) from share_price"), (Rows{{"2"}}));
  EXPECT_TRUE(state.error_proc().isEmpty());
}

TEST_F(ImportSequence, AFailedStepEndsTheRun) {
  for (const int broken : {1, 2, 5, specified::kCount}) {
    SCOPED_TRACE(broken);
    db->exec("delete from adv; delete from fund_look_up; delete from share_price;");
    writeMain(mainFile(broken));
    runSequence();
    EXPECT_EQ(end, End::Killed);
    const auto posted = task.takePosted();
    // Each step before it: announced and done; then its own announcement and its failure.
    ASSERT_EQ(posted.size(), 2u * broken);
    EXPECT_EQ(posted[2 * (broken - 1)].first, specified::announcement(broken - 1));
    EXPECT_EQ(posted.back().first, state.error_proc());
    EXPECT_FALSE(state.error_proc().isEmpty());
    // Earlier steps stay committed; the failed one and later ones left nothing.
    EXPECT_EQ(rows("select name from adv order by id"),
              blockSteps(specified::kFirstSqlBlock + 1, broken - 1));
    EXPECT_EQ(rows("select count(*) from fund_look_up"), (Rows{{broken > 1 ? "2" : "0"}}));
    EXPECT_EQ(rows("select count(*) from share_price"), (Rows{{broken > 2 ? "2" : "0"}}));
  }
}

// The text of a later section's begin marker inside an earlier block once made that section begin
// there: the blocks between ran twice and their rows doubled. Such a file is refused by the first
// module, before anything is written.
TEST_F(ImportSequence, ASectionBeginningInsideAnotherIsRefusedBeforeAnyWrite) {
  QByteArray file = mainFile();
  file.replace("values ('3');", "values ('3: see " + QByteArray(kSections[6].begin) + "');");
  writeMain(file);
  const QStringList before = dump(*db);
  runSequence();
  EXPECT_EQ(end, End::Killed);
  const QString message =
      specified::sectionInside(specified::name(6), 14, specified::name(2), 12, 15);
  EXPECT_EQ(state.error_proc(), message);
  EXPECT_EQ(dump(*db), before);
  const auto posted = task.takePosted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, specified::announcement(0));
  EXPECT_EQ(posted[1], std::make_pair(message, 0.0));
}

// Each module's section begins at the first line of the whole file that holds its begin marker,
// wherever the sections stand and in whatever order the modules ask, and the line numbers of its
// messages count from the first line of the file. `badPrice` spoils a share price line (line 45).
QByteArray oddlyOrderedMainFile(bool badPrice, bool withoutDopInvest) {
  const auto block = [](const char* begin, const char* name, const char* end) {
    return QByteArray(begin) + "\n--\ninsert into adv (name) values ('" + name + "');\n" + end +
           "\n";
  };
  QByteArray file = "-- Table rating OK: the first line names the last module\n";    // 1
  file += "--\ninsert into adv (name) values ('rating');\nEnd rating DATA\n";        // 2-4
  file += block("table inherit_invest ok", "inherit", "End Inherit Invest DATA");    // 5-8
  file += block("Table history_invest DATA", "history", "End History Invest DATA");  // 9-12
  if (!withoutDopInvest)
    file += block("Table dop_invest DATA", "dop", "End dop_invest DATA");  // 13-16
  else
    file += "-\n-\n-\n-\n";
  file += block("Table asset_alloc DATA", "asset", "End Asset Alloc DATA");  // 17-20
  // Two begin markers on one line: both sections begin there. The first block ends at a comment
  // that the second runs as part of its body.
  file += "Table adv_money DATA, Table prod_sell DATA\n--\n";                         // 21-22
  file += "insert into adv (name) values ('money+sell');\n-- End adv_money DATA\n";   // 23-24
  file += "insert into adv (name) values ('sell');\nEnd prod_sell\n";                 // 25-26
  file += block("Table adv_comm_details DATA", "comm", "End adv_comm_details DATA");  // 27-30
  file += "Table adv_career DATA\n--\ninsert into adv (name) values ('career');\n";   // 31-33
  file += block("Table treeview DATA", "tree", "End adv_career DATA and treeview");   // 34-37
  file += block("Table adv_personal OK", "personal", "END adv_personal DATA");        // 38-41
  file += "share_price DATA\n2024-06-10;;1.5;;1\n2024-06-11;;1.6;;1\n";               // 42-44
  file += badPrice ? "2024-06-12;;x;;1\n" : "2024-06-12;;1.7;;1\n";                   // 45
  file += "END share_price DATA\n";                                                   // 46
  file += "fund_lookup DATA\n1;;One;;L\nEND fund_lookup DATA\n";                      // 47-49
  // Later lines that hold begin markers again change nothing.
  file += block("Table rating OK", "rating again", "End rating DATA");
  file += "fund_lookup DATA\n2;;Two;;L\nEND fund_lookup DATA\n";
  // Sections this file does not name stand at its end, empty.
  for (int i = specified::kFirstSqlBlock; i < specified::kCount; ++i) {
    const QByteArray begin = kSections[i].begin;
    const bool left = withoutDopInvest && begin == "Table dop_invest DATA";
    if (!left && !file.toLower().contains(begin.toLower()))
      file += begin + "\n--\n" + kSections[i].end + "\n";
  }
  return file;
}

TEST_F(ImportSequence, SectionsInAnyOrderAndMarkersInOddPlaces) {
  writeMain(oddlyOrderedMainFile(false, false));
  runSequence();
  EXPECT_EQ(end, End::Finished);
  EXPECT_EQ(task.takePosted().size(), 2u * specified::kCount);
  const Rows blocks = {{"personal"},   {"career"},     {"tree"},    {"comm"},
                       {"money+sell"}, {"money+sell"}, {"sell"},    {"asset"},
                       {"dop"},        {"history"},    {"inherit"}, {"rating"}};
  EXPECT_EQ(rows("select name from adv order by id"), blocks);
  EXPECT_EQ(rows("select fund_number, fund_name from fund_look_up"), (Rows{{"1", "One"}}));
  EXPECT_EQ(rows("select count(*) from share_price where length(date) > 10"), (Rows{{"3"}}));

  const struct {
    bool badPrice, withoutDopInvest;
    std::size_t posted;
    QString message;
  } failures[] = {
      {true, false, 4, specified::lineFault(specified::name(1), 45, specified::kPriceNotNumber)},
      {false, true, 20,
       specified::sectionMissing(specified::name(9), specified::kSections[9].begin)},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.message.toStdString());
    db->exec("delete from adv; delete from fund_look_up; delete from share_price;");
    writeMain(oddlyOrderedMainFile(f.badPrice, f.withoutDopInvest));
    runSequence();
    EXPECT_EQ(end, End::Killed);
    EXPECT_EQ(task.takePosted().size(), f.posted);
    EXPECT_EQ(state.error_proc(), f.message);
  }
}

}  // namespace
}  // namespace import_test
