#pragma once

// A throw-away Marvolt database and main file, and a task on whose worker the modules run.

#include "import/importer.h"
#include "import/marvolt_connection.h"
#include "load/load_state.h"
#include "task/task.h"

#include "marvolt_schema.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace import_test {

// Small tables of the tests' own for the SQL blocks, beside the Marvolt schema.
inline constexpr const char* kBlockTables = R"(
CREATE TABLE adv (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE parent (id INTEGER PRIMARY KEY);
CREATE TABLE child (id INTEGER PRIMARY KEY,
                    parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);
)";

// Records cur_message and bar_percent as they are when an update is posted (the window shows them
// later, when the update is delivered).
class RecordingTask : public Task {
 public:
  explicit RecordingTask(const LoadState& state) : mState(state) {}
  using Task::UpdateUI;
  void UpdateUI(std::initializer_list<std::pair<QString, QVariant>> pairs = {}) override {
    {
      std::lock_guard lock(mGuard);
      posted.emplace_back(mState.cur_message(), mState.bar_percent());
    }
    Task::UpdateUI(pairs);
  }
  std::vector<std::pair<QString, double>> takePosted() {
    std::lock_guard lock(mGuard);
    return std::exchange(posted, {});
  }

 private:
  const LoadState& mState;
  std::mutex mGuard;
  std::vector<std::pair<QString, double>> posted;
};

enum class End { None, Finished, Killed };

// Every row of every table, in rowid order, with the type of every value.
inline QStringList dump(SQLite::Database& db) {
  QStringList out;
  // A table without rowids (a full-text table's own) in the order of its key.
  SQLite::Statement tables(db,
                           "select m.name, coalesce(t.wr, 0) from sqlite_master m "
                           "left join pragma_table_list t on t.schema = 'main' and t.name = m.name "
                           "where m.type = 'table' and m.name not like 'sqlite_%' order by m.name");
  while (tables.executeStep()) {
    const std::string name = tables.getColumn(0).getString();
    const char* order = tables.getColumn(1).getInt() ? " order by 1" : " order by rowid";
    SQLite::Statement rows(db, "select * from \"" + name + "\"" + order);
    while (rows.executeStep()) {
      QString row = QString::fromStdString(name) + ":";
      for (int i = 0; i < rows.getColumnCount(); ++i) {
        const SQLite::Column c = rows.getColumn(i);
        row += QStringLiteral(" %1=%2")
                   .arg(c.getType())
                   .arg(QString::fromStdString(
                       c.getType() == SQLITE_FLOAT
                           ? QByteArray::number(c.getDouble(), 'g', 17).toStdString()
                           : c.getString()));
      }
      out << row;
    }
  }
  return out;
}

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = std::make_unique<SQLite::Database>(dir.filePath("dbmarvolt.sqlite").toStdString(),
                                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec(kMarvoltSchema);
    db->exec(kBlockTables);
    // As the load opens it.
    secureConnection(*db);
    // Tests need no durability; the loader itself never changes this setting.
    db->exec("PRAGMA synchronous = OFF");
    state.f_main_file = dir.filePath("main.txt");
    state.start_date = QDate(2024, 6, 10);
    task.Finished = [this] { end = End::Finished; };
    task.Killed = [this] { end = End::Killed; };
  }

  void writeMain(const QByteArray& text) {
    // Windows lets no one write a file that is open unshared, as the load holds its main file.
    state.main_file.reset();
    testing_support::writeAll(state.f_main_file, text);
    state.main_file = PlaintextFile::openExisting(state.f_main_file);
  }

  // Runs `work` on the task's worker, where a module's stop ends the run, and waits for the end.
  bool runOnWorker(const std::function<bool(Importer&)>& work) {
    bool result = false;
    end = End::None;
    startPercent = state.bar_percent();
    task.Run = [&] {
      Importer importer(state, *db, task, &record);
      result = work(importer);
    };
    EXPECT_TRUE(task.Start());
    EXPECT_TRUE(testing_support::waitUntil([this] { return end != End::None; }));
    return result;
  }
  bool run(bool (Importer::*module)()) {
    return runOnWorker([module](Importer& importer) { return (importer.*module)(); });
  }

  // The failure steps: the message in both fields, the database as it was, the run stopped.
  void expectFailure(bool result, const QStringList& before, const QString& message) {
    EXPECT_FALSE(result);
    EXPECT_EQ(end, End::Killed);
    EXPECT_EQ(state.error_proc(), message);
    EXPECT_EQ(state.cur_message(), message);
    EXPECT_EQ(dump(*db), before);
    EXPECT_TRUE(sqlite3_get_autocommit(db->getHandle())) << "a transaction was left open";
    const auto posted = task.takePosted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().first, message);
    // The progress stays where the module started: a section that did not reach the database
    // never moves it on.
    EXPECT_EQ(posted.back().second, startPercent);
    // A module that failed never announced its section as stored, not even for a moment.
    for (const auto& [text, percent] : posted)
      EXPECT_FALSE(text.endsWith(QStringLiteral("загружены/обновлены успешно.")))
          << text.toStdString();
  }

  // An SQL function ask_stop() that asks the task to stop the way the closing window does: from
  // another thread. Declared harmless, so that a test's trigger may call it.
  void addAskStop() {
    sqlite3_create_function_v2(
        db->getHandle(), "ask_stop", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, &task,
        [](sqlite3_context* context, int, sqlite3_value**) {
          Task* t = static_cast<Task*>(sqlite3_user_data(context));
          std::thread([t] { t->Stop(); }).join();
          sqlite3_result_null(context);
        },
        nullptr, nullptr, nullptr);
  }

  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    SQLite::Statement q(*db, sql);
    while (q.executeStep()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.getColumnCount(); ++i) row.push_back(q.getColumn(i).getString());
      out.push_back(std::move(row));
    }
    return out;
  }

  // What the last module run did, as the run's summary gets it.
  const SectionRecord& lastRecord() const {
    static const SectionRecord none;
    EXPECT_FALSE(record.sections.empty()) << "no module was recorded";
    return record.sections.empty() ? none : record.sections.back();
  }

  QTemporaryDir dir;
  std::unique_ptr<SQLite::Database> db;
  ImportRecord record;  // of every module run on the worker
  LoadState state;
  RecordingTask task{state};
  End end = End::None;
  double startPercent = 0;  // when the last run began
};

}  // namespace import_test
