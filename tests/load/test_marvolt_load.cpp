// marvolt-load, the same load without a window: its input, output and exit status.
#include "import/restore_points.h"
#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <string>

using testing_support::MarvoltInstall;
using testing_support::printed;

namespace {

// One run's result; `status` stays -1 unless a run sets it.
struct LoadRun {
  int status = -1;
  QString out;
};

// Runs the tool with `args`, writes `input` to its standard input and adds `environment` to its
// environment. It keeps only the exit code and standard output, decoded from UTF-8, and drops
// standard error, so tests that check standard error call runProcess directly instead.
LoadRun marvoltLoad(const QStringList& args, const QByteArray& input,
                    const QStringList& environment = {}) {
  const auto run =
      testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), args, input, environment);
  return {run.exitCode, QString::fromUtf8(run.out)};
}

// The two lines the tool reads from standard input: the password, then the access code, each
// ending in "\n"; for example ("wrong", code) gives "wrong\n" + code + "\n".
QByteArray secrets(const QString& password, const QString& code) {
  return (password + "\n" + code + "\n").toUtf8();
}

// Counts the rows of fund_look_up; a finished load leaves 1 there and a refused one leaves 0.
// SQLiteCpp opens the database read-only by default, so the count changes nothing.
int funds(const QString& dbPath) {
  SQLite::Database db(dbPath.toStdString());
  return db.execAndGet("SELECT count(*) FROM fund_look_up").getInt();
}

// Each test gets its own temporary folder with a fresh install in it; an ASSERT failing in SetUp
// ends the test before its body runs. `tmp` is declared before `install`, so it is destroyed after
// it.
class MarvoltLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
  }
  QTemporaryDir tmp;
  MarvoltInstall install;
};

}  // namespace

TEST_F(MarvoltLoad, LoadsAndPrintsWhatTheWindowWouldShow) {
  // A load with the right secrets; it must finish with status 0, store the fund list, keep every
  // SQL block's note, remove the load file and leave no temporary folder.
  const LoadRun r = marvoltLoad({"--marvolt-folder", install.folder, install.loadFile},
                                secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode));
  EXPECT_EQ(r.status, 0) << r.out.toStdString();
  EXPECT_EQ(funds(install.dbPath), 1);
  EXPECT_EQ(install.notes().size(), specified::kSqlBlocks);
  EXPECT_FALSE(QFileInfo::exists(install.loadFile));
  EXPECT_TRUE(install.tempGone());
  // Every status text once, in order: each module's start and success, however fast the module
  // (the window's label shows only the latest of them when it is updated), then the outcome, an
  // empty line and the summary (which once ended the output).
  const QString finished = specified::kFinished + "\n";
  // The restore point is taken after the run begins and before the first module starts.
  QString expected = specified::kFindLoadFile + "\n" + specified::kRunBegins + "\n" +
                     QStringLiteral("Сохраняется точка восстановления базы данных...\n");
  for (int i = 0; i < specified::kCount; ++i)
    expected += specified::announcement(i) + "\n" + specified::success(i) + "\n";
  // `finished` appears twice: once as the outcome status line and once as the body of the message
  // under kFinishedTitle. The summary header follows the blank line.
  expected += finished + specified::kFinishedTitle + "\n\n" + finished + "\n" +
              specified::kSummaryFinished + "\n";
  // A prefix check only, because the rest of the summary holds per-module lines and a run time
  // that vary.
  EXPECT_TRUE(r.out.startsWith(printed(expected))) << r.out.toStdString();
  const qsizetype summaryAt =
      printed(expected).size() - printed(specified::kSummaryFinished + "\n").size();
  const QString summary = r.out.mid(summaryAt);
  // Each module's summary line says "loaded; " once, so the count must equal the number of
  // modules.
  EXPECT_EQ(summary.count(specified::kSectionLoaded + "; "), specified::kCount)
      << summary.toStdString();
  // The summary must end with its time line, in seconds with exactly three decimals, such as
  // "12.345 с"; "$" anchors the pattern at the very end.
  EXPECT_TRUE(
      QRegularExpression(
          printed("\n" + specified::kSummaryTime + QStringLiteral("\\d+\\.\\d{3} с\n")) + "$")
          .match(summary)
          .hasMatch())
      << summary.toStdString();
  // The secrets are never echoed.
  EXPECT_FALSE(r.out.contains(MarvoltInstall::kPassword));

  // One journal entry, which holds that summary (a file, so its lines end in "\n" alone).
  const QStringList entries = install.journalEntries();
  // ASSERT rather than EXPECT, because front() below needs an entry to exist.
  ASSERT_EQ(entries.size(), 1) << entries.join("").toStdString();
  const QString& journal = entries.front();
  // `printed` is applied to the journal side so the file's text can be compared with the summary
  // taken from standard output.
  EXPECT_TRUE(printed(journal).contains(summary)) << journal.toStdString();
  EXPECT_FALSE(journal.contains(MarvoltInstall::kPassword));
  EXPECT_FALSE(journal.contains(MarvoltInstall::kCode));
}

TEST_F(MarvoltLoad, FailuresExitOneAndKeepTheLoadFile) {
  struct Case {
    const char* name;
    QStringList args;
    QByteArray input;
    QString says;
  };
  const QString missing = tmp.filePath("nowhere");
  QDir().mkpath(missing);
  // Each case fails before any section is stored, so every case must exit 1, keep the load file
  // and leave fund_look_up empty.
  const Case cases[] = {
      {"wrong password",
       {"--marvolt-folder", install.folder, install.loadFile},
       secrets("wrong", MarvoltInstall::kCode),
       specified::kWrongPwdLine1},
      {"no database in the folder given",
       {"--marvolt-folder", missing, install.loadFile},
       secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode),
       specified::kDbNotFoundTitle},
      {"no Marvolt folder under the root",
       {install.loadFile},
       secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode),
       specified::kFolderNotFound},
  };
  for (const Case& c : cases) {
    // Labels any failure below with the case's name.
    SCOPED_TRACE(c.name);
    const LoadRun r = marvoltLoad(c.args, c.input);
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
    EXPECT_EQ(funds(install.dbPath), 0);
    EXPECT_TRUE(QFileInfo::exists(install.loadFile));
    EXPECT_TRUE(install.tempGone());
    EXPECT_FALSE(QFileInfo::exists(missing + "/DwnTemp"));
  }
}

// A failed run's load file goes once a section of it was stored; one that stored nothing can be
// loaded again, so it stays.
TEST_F(MarvoltLoad, AFailedRunExitsOneAndRemovesTheLoadFileOnceASectionWasStored) {
  // A case's failure comes either from a dropped table or from a failing step packed into the main
  // file.
  struct Case {
    const char* name;
    const char* dropTable;  // makes the first module fail
    int failAt;             // fullMainFile's failing step; 0: none
    QStringList notes;
    bool loadFileKept;
  };
  // When the fourth module fails, the first three have stored their sections, so the load file
  // goes. When the first module fails, nothing was stored and the file stays.
  const Case cases[] = {
      {"the fourth module fails", nullptr, 4, {"3"}, false},
      {"the first module fails", "fund_look_up", 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new install: the "root" folder under tmp is removed and then created
    // again, because the previous case's run changed the database and may have removed the load
    // file.
    QDir(tmp.filePath("root")).removeRecursively();
    ASSERT_TRUE(install.create(tmp.path()));
    ASSERT_TRUE(install.pack(testing_support::fullMainFile(c.failAt)));
    if (c.dropTable) {
      // Opened read-write because SQLiteCpp's default open is read-only and DROP TABLE would fail.
      SQLite::Database db(install.dbPath.toStdString(), SQLite::OPEN_READWRITE);
      db.exec(std::string("DROP TABLE ") + c.dropTable);
    }
    const LoadRun r = marvoltLoad({"--marvolt-folder", install.folder, install.loadFile},
                                  secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(specified::kRunFailedTitle));
    EXPECT_TRUE(r.out.contains(printed("\n" + specified::kSummaryFailed + "\n")))
        << r.out.toStdString();
    // The notes must be exactly those of the case: {"3"} after the fourth module fails, and none
    // when the first one does.
    EXPECT_EQ(install.notes(), c.notes);
    EXPECT_EQ(QFileInfo::exists(install.loadFile), c.loadFileKept);
    EXPECT_TRUE(install.tempGone());
  }
}

// The sections of fullMainFile(4) as the check reports them; the career block fails. After the
// header: the fund list, the prices, then four lines to a block; the career block has a failing
// statement more, and the tree view's begin line ends it.
QString checkedSections() {
  // Formats one report line with a one-based number; i = 0 gives "1. " + name(0) + ": " + span +
  // ".\n".
  const auto line = [](int i, const QString& span) {
    return QStringLiteral("%1. %2: %3.\n").arg(QString::number(i + 1), specified::name(i), span);
  };
  QString out = line(0, QStringLiteral("строки 4–6, строк данных: 1")) +
                line(1, QStringLiteral("строки 7–10, строк данных: 2")) +
                line(2, QStringLiteral("строки 11–14, операторов SQL: 1")) +
                line(3, QStringLiteral("строки 15–19, операторов SQL: 2")) +
                "   Сбой в строке 18: " + specified::errorPrefix(3) +
                "no such table: no_such_table (1).\n";
  for (int i = 4; i < specified::kCount; ++i) {
    const int from = 19 + 4 * (i - 4);
    out += line(i, QStringLiteral("строки %1–%2, операторов SQL: 1")
                       .arg(QString::number(from), QString::number(from + 3)));
  }
  return out;
}

// The check writes nothing and keeps the load file; its report ends with the verdict.
TEST_F(MarvoltLoad, CheckReportsEverySectionAndAVerdict) {
  // The failing case gives the whole expected output. The passing case gives only its last lines,
  // since everything before them is the section report.
  struct Case {
    int failAt;  // fullMainFile's failing step; 0: none
    int status;
    QString out;  // the whole output, or its end
  };
  // Built from the same header date that checkHeaderGood is given in the formats test below.
  const QString head = specified::kFindLoadFile + "\n" + specified::kCheckBegins + "\n" +
                       specified::checkHeaderGood("2024-06-10") + "\n";
  const Case cases[] = {
      {4, 1, head + checkedSections() + specified::checkStopsAt(3, 18) + "\n"},
      {0, 0, "\n" + specified::kCheckPasses + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    ASSERT_TRUE(install.pack(testing_support::fullMainFile(c.failAt)));
    // Byte copies taken before the check, so any write by the check to the database or the load
    // file would show below.
    const QByteArray database = testing_support::readAll(install.dbPath);
    const QByteArray loadFile = testing_support::readAll(install.loadFile);
    const LoadRun r = marvoltLoad({"--check", "--marvolt-folder", install.folder, install.loadFile},
                                  secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode));
    EXPECT_EQ(r.status, c.status) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(printed(c.out))) << r.out.toStdString();
    EXPECT_EQ(testing_support::readAll(install.dbPath), database);
    // SQLite's rollback journal beside the database must not exist, which shows the check opened
    // no write transaction that left one behind.
    EXPECT_FALSE(QFileInfo::exists(install.dbPath + "-journal"));
    EXPECT_EQ(testing_support::readAll(install.loadFile), loadFile);
    EXPECT_TRUE(install.tempGone());
  }
}

// Every row of every table, each as its columns' texts: what a load left in the database.
QStringList allRows(const QString& dbPath) {
  // Opened read-only, since SQLiteCpp's default flags are read-only.
  SQLite::Database db(dbPath.toStdString());
  QStringList rows;
  // Sorting by name keeps the table order stable, so two databases can be compared row for row.
  SQLite::Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  while (tables.executeStep()) {
    const std::string table = tables.getColumn(0).getString();
    // The table name is put in double quotes so that any name is read as an identifier; rows are
    // taken in rowid order.
    SQLite::Statement q(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (q.executeStep()) {
      // Each row starts with its table's name, so a row of table t holding 1 and "a" becomes
      // "t|1|a".
      QStringList columns{QString::fromStdString(table)};
      for (int i = 0; i < q.getColumnCount(); ++i)
        columns << QString::fromStdString(q.getColumn(i).getString());
      rows << columns.join('|');
    }
  }
  return rows;
}

// The same main file in either format loads the same rows; a check and the load say which format
// was read where a later one was, and nothing where it was format 1.
TEST(MarvoltLoadFormats, BothFormatsLoadTheSameRows) {
  // Each case pairs a load-file format with the texts a run and a check print for it.
  struct Case {
    LoadFileFormat format;
    QString begin;
    QString summary;  // the summary's first lines
    QString check;    // the check's first lines
  };
  // In the Cfb case the run-begins line and the summary carry no format line. In the Sealed case
  // there are format-2 lines in the run start, the summary and the check, the latter also with its
  // verification line.
  const Case cases[] = {
      {LoadFileFormat::Cfb, "\n" + specified::kRunBegins + "\n",
       "\n" + specified::kSummaryFinished + "\n  1. " + specified::name(0) + ": " +
           specified::kSectionLoaded + "; ",
       specified::kFindLoadFile + "\n" + specified::kCheckBegins + "\n" +
           specified::checkHeaderGood("2024-06-10") + "\n"},
      {LoadFileFormat::Sealed, "\n" + specified::kRunBeginsFormat2 + "\n",
       "\n" + specified::kSummaryFinished + "\n" + specified::kSummaryFormat2 + "\n  1. " +
           specified::name(0) + ": " + specified::kSectionLoaded + "; ",
       specified::kFindLoadFile + "\n" + specified::kCheckBeginsFormat2 + "\n" +
           specified::kFormat2Verified + "\n" + specified::checkHeaderGood("2024-06-10") + "\n"},
  };
  // Rows after the first case's load; the second case's rows must equal them.
  QStringList firstRows;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    // A plain TEST, so each case builds its own folder and install rather than sharing a fixture.
    QTemporaryDir tmp;
    MarvoltInstall install;
    ASSERT_TRUE(install.create(tmp.path()));
    ASSERT_TRUE(install.pack(testing_support::fullMainFile(), MarvoltInstall::kCode, c.format));
    const QStringList args{"--marvolt-folder", install.folder, install.loadFile};
    const QByteArray typed = secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode);

    // The check goes first. It keeps the load file, so the load that follows reads the same file.
    const LoadRun check = marvoltLoad(QStringList{"--check"} + args, typed);
    EXPECT_EQ(check.status, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.startsWith(printed(c.check))) << check.out.toStdString();

    const LoadRun r = marvoltLoad(args, typed);
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(printed(c.begin))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(printed(c.summary))) << r.out.toStdString();
    // All journal entries joined; the summary is looked for in them unchanged, without `printed`.
    const QString journal = install.journalEntries().join("");
    EXPECT_TRUE(journal.contains(c.summary)) << journal.toStdString();
    EXPECT_FALSE(QFileInfo::exists(install.loadFile));

    // Rows read after the load, to compare the two formats.
    const QStringList rows = allRows(install.dbPath);
    EXPECT_EQ(install.notes().size(), specified::kSqlBlocks);
    if (firstRows.isEmpty())
      firstRows = rows;
    else
      EXPECT_EQ(rows, firstRows);
  }
}

// For support: the restore points listed, and a restore from one by its name (never a path).
TEST_F(MarvoltLoad, ListsRestorePointsAndRestores) {
  // The database's rows before the load, which the restore must bring back exactly.
  const QStringList before = allRows(install.dbPath);
  const LoadRun load = marvoltLoad({"--marvolt-folder", install.folder, install.loadFile},
                                   secrets(MarvoltInstall::kPassword, MarvoltInstall::kCode));
  ASSERT_EQ(load.status, 0) << load.out.toStdString();
  // The load took one restore point in the folder's "db" subfolder.
  const auto points = restore_points::list(install.folder + "/db");
  ASSERT_EQ(points.size(), 1u);
  const QString name = points[0].name;
  // The time format the tool's list prints.
  const QString when = points[0].taken.toString("dd.MM.yyyy HH:mm:ss");
  // No input is given: listing needs no password or code.
  const LoadRun list =
      marvoltLoad({"--marvolt-folder", install.folder, "--list-restore-points"}, {});
  EXPECT_EQ(list.status, 0);
  // One line per point: its name, two spaces, its time, a dash and the outcome of the load that
  // followed it.
  EXPECT_EQ(list.out, printed(name + "  " + when + " — загрузка после нее завершена\n"));

  // Run directly so that standard error can be read. A path given instead of a name is refused
  // with exit code 2 and the usage hint.
  const auto path = testing_support::runProcess(
      QStringLiteral(MARVOLT_LOAD_EXE),
      {"--marvolt-folder", install.folder, "--restore", "../dbmarvolt.sqlite"}, {});
  EXPECT_EQ(path.exitCode, 2);
  EXPECT_EQ(QString::fromUtf8(path.err),
            printed(QStringLiteral("marvolt-load: нет точки восстановления ../dbmarvolt.sqlite "
                                   "(список: --list-restore-points). Справка: marvolt-load "
                                   "--help\n")));

  // A restore by name also needs nothing on standard input.
  const LoadRun restore = marvoltLoad({"--marvolt-folder", install.folder, "--restore", name}, {});
  EXPECT_EQ(restore.status, 0) << restore.out.toStdString();
  EXPECT_EQ(allRows(install.dbPath), before);
  const auto after = restore_points::list(install.folder + "/db");
  // The restore saved the database it replaced as a second point; the message names after[0] as
  // that point.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(restore.out,
            printed("Восстанавливается база данных...\nБаза данных восстановлена.\n"
                    "База данных восстановлена на " +
                    when + ". Прежняя база данных сохранена как точка восстановления " +
                    after[0].name + ".\n"));
}

// A changed format-2 file, or a wrong code, ends the load start: nothing written, load file kept.
TEST_F(MarvoltLoad, ARefusedFormat2FileWritesNothingAndStays) {
  // A sealed, format-2 load file of the full main file.
  ASSERT_TRUE(
      install.pack(testing_support::fullMainFile(), MarvoltInstall::kCode, LoadFileFormat::Sealed));
  QByteArray changed = testing_support::readAll(install.loadFile);
  // Flipping the top bit of the last byte changes the file's tag.
  changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 0x80);
  struct Case {
    const char* name;
    QByteArray loadFile;
    QString code;
  };
  // The changed file with the right code, and the unchanged file with a code that differs from
  // kCode.
  const Case cases[] = {
      {"a changed tag", changed, MarvoltInstall::kCode},
      {"a wrong code", testing_support::readAll(install.loadFile), QStringLiteral("AB12CE")},
  };
  // The message title, an empty line, then kNotAuthentic, as "title\n\nbody\n".
  const QString message =
      (QStringList{specified::kWrongInputTitle, ""} + specified::kNotAuthentic).join('\n') + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own bytes, because the first case's changed file would otherwise stay
    // for the second case.
    testing_support::writeAll(install.loadFile, c.loadFile);
    const QByteArray database = testing_support::readAll(install.dbPath);
    const QString data = tmp.filePath("data");
    // The process gets XDG_DATA_HOME set to a folder inside the test's temporary folder.
    const LoadRun r =
        marvoltLoad({"--marvolt-folder", install.folder, install.loadFile},
                    secrets(MarvoltInstall::kPassword, c.code), {"XDG_DATA_HOME=" + data});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.startsWith(printed(specified::kFindLoadFile + "\n" + message)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(printed("\n" + specified::kSummaryFailed + "\n" +
                                       specified::kSummaryFormat2 + "\n" +
                                       specified::kImportNotBegun + "\n")))
        << r.out.toStdString();
    // Neither the database nor the load file may change by a single byte.
    EXPECT_EQ(testing_support::readAll(install.dbPath), database);
    EXPECT_EQ(testing_support::readAll(install.loadFile), c.loadFile);
    EXPECT_TRUE(install.tempGone());
  }
}

// A check that never reaches the sections says so after the load's own messages.
TEST_F(MarvoltLoad, CheckStoppedByTheHeader) {
  // A check with the wrong password stops at the header: the password message, then
  // kCheckWillNotStart as the last line.
  const LoadRun r = marvoltLoad({"--check", "--marvolt-folder", install.folder, install.loadFile},
                                secrets("wrong", MarvoltInstall::kCode));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.contains(specified::kWrongPwdLine1));
  EXPECT_TRUE(r.out.endsWith(printed("\n" + specified::kCheckWillNotStart + "\n")))
      << r.out.toStdString();
  // The load file stays and the temporary folder is gone, as after a refused load.
  EXPECT_TRUE(QFileInfo::exists(install.loadFile));
  EXPECT_TRUE(install.tempGone());
}

TEST(MarvoltLoadUsage, BadArgumentsExitTwoWithAOneLineHint) {
  QTemporaryDir dir;
  // The load file exists, so each argument case fails on its arguments alone and the last run
  // fails only for lack of secrets.
  const QString file = dir.filePath("load.sql");
  testing_support::writeAll(file, "x");
  struct Case {
    QStringList args;
    const char* err;
  };
  // Empty arguments, an option without its value, an unknown option, two files, and an empty
  // folder name given with "=".
  const Case cases[] = {
      {{}, "marvolt-load: не указан загрузочный файл. Справка: marvolt-load --help\n"},
      {{"--marvolt-folder"},
       "marvolt-load: Отсутствует значение после «--marvolt-folder». Справка: marvolt-load "
       "--help\n"},
      {{"--bogus", "x"},
       "marvolt-load: Неизвестный параметр «bogus». Справка: marvolt-load --help\n"},
      {{"a", "b"}, "marvolt-load: указано больше одного файла. Справка: marvolt-load --help\n"},
      {{"--marvolt-folder=", file},
       "marvolt-load: пустое имя папки Marvolt. Справка: marvolt-load --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Two secret lines are given, so no case fails for lack of them.
    const auto run =
        testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), c.args, "p\nc\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(QString::fromUtf8(run.err), printed(QString::fromUtf8(c.err)));
    // Argument errors go to standard error only.
    EXPECT_TRUE(run.out.isEmpty());
  }
  // The secrets must come on standard input.
  const auto run = testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), {file}, "");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(QString::fromUtf8(run.err),
            printed(QStringLiteral(
                "marvolt-load: пароль и код доступа ожидаются на стандартном вводе\n")));
}

TEST(MarvoltLoadUsage, HelpAndVersion) {
  const auto version =
      testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), {"--version"}, "");
  EXPECT_EQ(version.exitCode, 0);
  // The version macro is joined to the literal at compile time.
  EXPECT_EQ(version.out, printed(QByteArray("marvolt-load " MARVOLT_VERSION "\n")));
  const auto help = testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), {"--help"}, "");
  EXPECT_EQ(help.exitCode, 0);
  // Qt's own lines in Russian too, and the folder looked for where this system has it.
  const QByteArray expected =
      specified::kHelpUsage + QDir::toNativeSeparators(QStringLiteral(MARVOLT_LOAD_EXE)).toUtf8() +
      " [параметры] LOADFILE\n"
      "Загружает загрузочный файл Dravik Holding в базу данных Marvolt без окна программы.\n"
      "Пароль и код доступа читаются из терминала без эха или двумя строками стандартного "
      "ввода.\n"
      "Код выхода: 0 загрузка завершена, 1 сбой, 2 неверные параметры, 128+N прервана сигналом "
      "N.\n"
      "С --check файл только проверяется: база данных не меняется, загрузочный файл остается; 0 — "
      "загрузка пройдет все проверки.\n"
      "\n" +
      specified::kHelpOptions + testing_support::helpOptionLine(26) +
      "  --help-all              Вывод справки с особыми параметрами Qt.\n"
      "  -v, --version           Показать сведения о версии.\n"
      "  --marvolt-folder <DIR>  Папка Marvolt (по умолчанию " +
      QDir::toNativeSeparators(QDir::rootPath() + "Applications/Marvolt").toUtf8() +
      ").\n"
      "  --check                 Только проверить файл, ничего не записывая: отчет по\n"
      "                          разделам и итог.\n"
      "  --no-restore-point      Загрузить без точки восстановления базы данных\n"
      "                          (например, когда для нее нет места на диске).\n"
      "  --list-restore-points   Показать точки восстановления базы данных и итог\n"
      "                          загрузки после каждой.\n"
      "  --restore <NAME>        Восстановить базу данных из точки восстановления NAME\n"
      "                          (имя из --list-restore-points).\n"
      "\n" +
      specified::kHelpArguments + "  LOADFILE                Загрузочный файл от Dravik Holding.\n";
  // Compared as std::string so a mismatch is printed as readable text.
  EXPECT_EQ(help.out.toStdString(), printed(expected).toStdString());
}

// Checked before the secrets are asked for, so nothing is read from standard input.
TEST(MarvoltLoadUsage, AMissingLoadFileIsToldFirst) {
  QTemporaryDir dir;
  // A Cyrillic name that is never created.
  const QString file = dir.filePath("нет.sql");
  const auto run = testing_support::runProcess(QStringLiteral(MARVOLT_LOAD_EXE), {file}, "");
  // A missing load file gives exit code 1, not 2, and its message goes to standard output with
  // nothing on standard error.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(QString::fromUtf8(run.out),
            printed("Загрузочный файл не найден или недоступен для чтения: " +
                    QDir::toNativeSeparators(file) + "\n"));
  EXPECT_TRUE(run.err.isEmpty());
}
