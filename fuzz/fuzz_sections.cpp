// The section reading of the import on a main file made of the input: the line reader, the
// marker search and the data-line parsing, through the fund list and share price modules against
// an in-memory database. The SQL blocks' text is SQLite's to parse and is not run here. Then the
// check of a load file on the same input: it must find in the two data sections exactly what the
// modules met, and compile whatever the blocks hold without harm.
#include "fuzz_input_file.h"
#include "import/data_line.h"
#include "import/importer.h"
#include "import/section_check.h"
#include "loadfile/line_reader.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QDate>

namespace {

const char* const kMarkers[] = {
    "fund_lookup DATA",      "END fund_lookup DATA",  "share_price DATA",
    "END share_price DATA",  "Table adv_personal OK", "END adv_personal DATA",
    "Table adv_career DATA", "Table treeview DATA",   "End adv_career DATA and treeview",
    "Table rating OK",       "End rating DATA",
};

void readAllLines(const QString& path) {
  LineReader reader(path);
  if (!reader.open()) abort();
  QByteArrayView line;
  std::int64_t count = 0;
  while (reader.readLine(line)) {
    ++count;
    if (line.contains('\n') || line.contains('\r')) abort();
    for (const char* m : kMarkers) containsMarker(line, QByteArrayView(m));
    // Well-formed exactly when Qt's decoding gives the same bytes back. The decoder keeps a
    // byte-order mark at the line's start (QString::fromUtf8 drops it): inside the file it is text.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(line);
    if (validUtf8(line) != (text.toUtf8() == line)) abort();
    QByteArrayView fields[3];
    const int n = data_line::splitFields(line, fields);
    for (int i = 0; i < n; ++i) {
      data_line::toInt64(fields[i]);
      data_line::toPrice(fields[i]);
      data_line::toDay(fields[i]);
    }
  }
  if (reader.error() || reader.lineNumber() != count) abort();
}

// What the modules read and report, kept as the load's state would keep it.
class FuzzContext : public ImportContext {
 public:
  std::shared_ptr<const PlaintextFile> file;
  QString failure;

  std::shared_ptr<const PlaintextFile> mainFile() const override { return file; }
  QDate startDate() const override { return QDate(2024, 6, 10); }
  void set_progress(double, const QString&) override {}
  void set_failure(const QString& text) override { failure = text; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = writeInputFile(data, size);
  readAllLines(path);

  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(
      "CREATE TABLE fund_look_up (fund_number INTEGER UNIQUE, fund_name TEXT, line TEXT, "
      "p_schedule TEXT, company TEXT);"
      "CREATE TABLE share_price (date TEXT, share_price REAL, fund_number INTEGER);"
      "CREATE INDEX sp ON share_price (fund_number, date);");
  FuzzContext state;
  state.file = PlaintextFile::openExisting(path);
  Task task;  // a fresh one: a failing module leaves its stop asked
  Importer importer(state, db, task);
  bool loaded[2] = {false, false};
  try {
    loaded[0] = importer.m_fund_lookup();
    if (loaded[0]) loaded[1] = importer.m_share_price();
  } catch (const TaskStopped&) {
  }
  if (!db.getHandle() || !sqlite3_get_autocommit(db.getHandle()))
    abort();  // a transaction left open
  task.InternalDispatchEvents();

  // Nothing in this database can fail an insert: a module fails only on what it reads.
  Task idle;
  CheckReport report;
  report.headerPassed = report.schemaKnown = true;
  report.sections = checkSections(state.file, db, true, idle);
  for (int i = 0; i < 2 && (i == 0 || loaded[0]); ++i) {
    const auto& fault = report.sections[i].fault;
    if (loaded[i] != !fault) abort();
    if (fault && fault->message != state.failure) abort();
  }
  if (report.text().size() < 15) abort();
  if (!sqlite3_get_autocommit(db.getHandle())) abort();
  return 0;
}
