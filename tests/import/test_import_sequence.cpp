#include "import_fixture.h"

namespace import_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Step {
  const char* announce;
  double before;
  const char* success;
  double after;
};

const Step kSteps[] = {
    {"1/12 Загружается модуль \"Список линий/фондов\".", 0,
     "Данные списка линий и фондов загружены/обновлены успешно.", 8.333333333333334},
    {"2/12 Загружается модуль \"Цены линий/фондов\".", 8.333333333333334,
     "Данные цен линий и фондов загружены/обновлены успешно.", 16.666666666666668},
    {"3/12 Загружается модуль \"Персональные данные консультантов Dravik Holding\".",
     16.666666666666668, "Данные персональных данных консультантов загружены/обновлены успешно.",
     25},
    {"4/12 Загружается модуль \"Карьерные данные консультантов Dravik Holding\".", 25,
     "Данные карьерных данных консультантов загружены/обновлены успешно.", 33.333333333333336},
    {"5/12 Загружается модуль \"Дерево консультантов Dravik Holding\".", 33.333333333333336,
     "Данные дерева консультантов загружены/обновлены успешно.", 41.666666666666664},
    {"6/12 Загружается модуль \"Детали комиссионых консультантов Dravik Holding\".",
     41.666666666666664, "Данные деталей комиссионных консультантов загружены/обновлены успешно.",
     50},
    {"7/12 Загружается модуль \"Детали резервных счетов консультантов Dravik Holding\".", 50,
     "Данные резервных счетов консультантов загружены/обновлены успешно.", 58.333333333333336},
    {"8/12 Загружается модуль \"Сервисы/клиенты консультанта Dravik Holding\".", 58.333333333333336,
     "Данные сервисов/клиентов консультанта загружены/обновлены успешно.", 66.66666666666667},
    {"9/12 Загружается модуль \"Распределение активов в портфелях клиентов Dravik Holding\".",
     66.66666666666667,
     "Данные Распределения активов в портфелях клиентов загружены/обновлены успешно.", 75},
    {"10/12 Загружается модуль \"Титульные данные клиентов инвестиционных счетов Dravik "
     "Holding\".",
     75, "Титульные данные клиентов инвестиционных счетов загружены/обновлены успешно.",
     83.33333333333333},
    {"11/12 Загружается модуль \"Исторические данные клиентов инвестиционных счетов Dravik "
     "Holding\".",
     83.33333333333333,
     "Исторические данные клиентов инвестиционных счетов загружены/обновлены успешно.",
     91.66666666666667},
    {"12/12 Загружается модуль \"Данные наследников клиентов инвестиционных счетов Dravik "
     "Holding\".",
     91.66666666666667,
     "Данные наследников клиентов инвестиционных счетов загружены/обновлены успешно.", 100},
    {"12+/12 Загружается модуль \"Рейтинг консультантов Dravik Holding\".", 100,
     "Данные рейтинга консультантов загружены/обновлены успешно.", 100},
};

// The main file's sections in the order the company writes them; each SQL block records its step.
// `broken` (1-based) spoils that step's section.
QByteArray mainFile(int broken = 0) {
  const auto block = [broken](int step, const char* begin, const char* end) {
    const QByteArray sql =
        step == broken ? QByteArray("insert into nowhere values (1);")
                       : "insert into adv (name) values ('" + QByteArray::number(step) + "');";
    return QByteArray(begin) + "\n--\n" + sql + "\n" + (end ? QByteArray(end) + "\n" : "");
  };
  QByteArray file = "code\npassword\n2024-06-10\n";
  file += "fund_lookup DATA\n1;;One;;L\n";
  file += broken == 1 ? "2;;no line\n" : "2;;Two;;L\n";
  file += "END fund_lookup DATA\nshare_price DATA\n2024-06-10;;1.5;;1\n";
  file += broken == 2 ? "2024-06-11;;x;;1\n" : "2024-06-11;;1.6;;1\n";
  file += "END share_price DATA\n";
  file += block(3, "Table adv_personal OK", "END adv_personal DATA");
  file += block(4, "Table adv_career DATA", nullptr);  // closed by the tree view's begin line
  file += block(5, "Table treeview DATA", "End adv_career DATA and treeview");
  file += block(6, "Table adv_comm_details DATA", "End adv_comm_details DATA");
  file += block(7, "Table adv_money DATA", "End adv_money DATA");
  file += block(8, "Table prod_sell DATA", "End prod_sell");
  file += block(9, "Table asset_alloc DATA", "End Asset Alloc DATA");
  file += block(10, "Table dop_invest DATA", "End dop_invest DATA");
  file += block(11, "Table history_invest DATA", "End History Invest DATA");
  file += block(12, "Table inherit_invest OK", "End Inherit Invest DATA");
  file += block(13, "Table rating OK", "End rating DATA");
  return file;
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
  ASSERT_EQ(posted.size(), 26u);
  double last = 0;
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    EXPECT_EQ(posted[2 * i].first, QString::fromUtf8(kSteps[i].announce));
    EXPECT_EQ(posted[2 * i].second, kSteps[i].before);
    EXPECT_EQ(posted[2 * i + 1].first, QString::fromUtf8(kSteps[i].success));
    EXPECT_EQ(posted[2 * i + 1].second, kSteps[i].after);
  }
  for (const auto& [message, percent] : posted) {
    EXPECT_GE(percent, last) << message.toStdString();
    last = percent;
  }
  EXPECT_EQ(
      rows("select name from adv order by id"),
      (Rows{{"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}, {"11"}, {"12"}, {"13"}}));
  EXPECT_EQ(rows("select count(*) from fund_look_up"), (Rows{{"2"}}));
  EXPECT_EQ(rows("select count(*) from share_price"), (Rows{{"2"}}));
  EXPECT_TRUE(state.error_proc().isEmpty());
}

TEST_F(ImportSequence, AFailedStepEndsTheRun) {
  for (const int broken : {1, 2, 5, 13}) {
    SCOPED_TRACE(broken);
    db->exec("delete from adv; delete from fund_look_up; delete from share_price;");
    writeMain(mainFile(broken));
    runSequence();
    EXPECT_EQ(end, End::Killed);
    const auto posted = task.takePosted();
    // Each step before it: announced and done; then its own announcement and its failure.
    ASSERT_EQ(posted.size(), 2u * broken);
    EXPECT_EQ(posted[2 * (broken - 1)].first, QString::fromUtf8(kSteps[broken - 1].announce));
    EXPECT_EQ(posted.back().first, state.error_proc());
    EXPECT_FALSE(state.error_proc().isEmpty());
    // Earlier steps stay committed; the failed one and later ones left nothing.
    Rows blocks;
    for (int step = 3; step < broken; ++step) blocks.push_back({std::to_string(step)});
    EXPECT_EQ(rows("select name from adv order by id"), blocks);
    EXPECT_EQ(rows("select count(*) from fund_look_up"), (Rows{{broken > 1 ? "2" : "0"}}));
    EXPECT_EQ(rows("select count(*) from share_price"), (Rows{{broken > 2 ? "2" : "0"}}));
  }
}

// The text of a later section's begin marker inside an earlier block once made that section begin
// there: the blocks between ran twice and their rows doubled. Such a file is refused by the first
// module, before anything is written.
TEST_F(ImportSequence, ASectionBeginningInsideAnotherIsRefusedBeforeAnyWrite) {
  QByteArray file = mainFile();
  file.replace("values ('3');", "values ('3: see Table adv_money DATA');");
  writeMain(file);
  const QStringList before = dump(*db);
  runSequence();
  EXPECT_EQ(end, End::Killed);
  const QString message = QStringLiteral(
      "Файл загрузки поврежден: раздел \"Детали резервных счетов консультантов Dravik Holding\" "
      "начинается в строке 14, внутри раздела \"Персональные данные консультантов Dravik "
      "Holding\" (строки 12–15).");
  EXPECT_EQ(state.error_proc(), message);
  EXPECT_EQ(dump(*db), before);
  const auto posted = task.takePosted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, QString::fromUtf8(kSteps[0].announce));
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
  return file;
}

TEST_F(ImportSequence, SectionsInAnyOrderAndMarkersInOddPlaces) {
  writeMain(oddlyOrderedMainFile(false, false));
  runSequence();
  EXPECT_EQ(end, End::Finished);
  EXPECT_EQ(task.takePosted().size(), 26u);
  const Rows blocks = {{"personal"},   {"career"},     {"tree"},    {"comm"},
                       {"money+sell"}, {"money+sell"}, {"sell"},    {"asset"},
                       {"dop"},        {"history"},    {"inherit"}, {"rating"}};
  EXPECT_EQ(rows("select name from adv order by id"), blocks);
  EXPECT_EQ(rows("select fund_number, fund_name from fund_look_up"), (Rows{{"1", "One"}}));
  EXPECT_EQ(rows("select count(*) from share_price where length(date) > 10"), (Rows{{"3"}}));

  const struct {
    bool badPrice, withoutDopInvest;
    std::size_t posted;
    const char* message;
  } failures[] = {
      {true, false, 4,
       "Ошибка в разделе \"Цены линий/фондов\" файла загрузки, строка 45: цена не является "
       "числом."},
      {false, true, 20,
       "В файле загрузки нет раздела \"Титульные данные клиентов инвестиционных счетов Dravik "
       "Holding\": не найдена строка \"Table dop_invest DATA\"."},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.message);
    db->exec("delete from adv; delete from fund_look_up; delete from share_price;");
    writeMain(oddlyOrderedMainFile(f.badPrice, f.withoutDopInvest));
    runSequence();
    EXPECT_EQ(end, End::Killed);
    EXPECT_EQ(task.takePosted().size(), f.posted);
    EXPECT_EQ(state.error_proc(), QString::fromUtf8(f.message));
  }
}

}  // namespace
}  // namespace import_test
