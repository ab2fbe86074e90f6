#pragma once

// A throw-away Marvolt folder with a database and a load file made from a main file built section
// by section, the whole load run through the controller the window uses, and the checks that every
// outcome must pass: the database intact, each module all or nothing, no plaintext left.

#include "load/load_controller.h"
#include "loadfile/cipher.h"

#include "import/import_fixture.h"
#include "marvolt_schema.h"
#include "support/faulty_vfs.h"
#include "support/marvolt_fixture.h"
#include "support/specified_texts.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace reliability {

using testing_support::FakeView;
using testing_support::lines;
using testing_support::ScriptedDialogs;

inline const QString kPassword = QStringLiteral("Пароль-1");
inline const QString kCode = QStringLiteral("AB12CD");

// What the tests add to the Marvolt schema: a table for large blocks, the table the SQL blocks
// write (last, so that the load reads the database file's last page), and one old price inside
// the load's span.
inline constexpr const char* kLoadTables = R"(
CREATE TABLE big (x INTEGER);
CREATE TABLE notes (module INTEGER);
INSERT INTO share_price (date, share_price, fund_number) VALUES ('2024-06-12 00:00:00', 9.0, 34);
)";

using specified::kCount;
// The modules' section names, as their failure texts name them.
inline const std::vector<QString> kSectionNames = [] {
  std::vector<QString> names;
  for (int i = 0; i < kCount; ++i) names.push_back(specified::name(i));
  return names;
}();

// One section: its begin-marker line, its lines, its end-marker line (none for the career block,
// which the tree view's begin marker closes). Lines end with "\n".
struct Section {
  QByteArray begin;
  QByteArray body;
  QByteArray end;
};

// Every SQL block adds two rows to `notes` tagged with its module number (from 3).
inline std::vector<Section> sections() {
  std::vector<Section> out{
      {specified::kSections[0].begin, "34;;Fund;;Line\n", testing_support::endLine(0)},
      {specified::kSections[1].begin, "2024-06-10;;1.5;;34\n2024-06-11;;1.6;;34\n",
       testing_support::endLine(1)},
  };
  for (int i = specified::kFirstSqlBlock; i < kCount; ++i) {
    const QByteArray insert = "INSERT INTO notes VALUES (" + QByteArray::number(i + 1) + ");\n";
    out.push_back({specified::kSections[i].begin, "-- not run\n" + insert + insert,
                   testing_support::endLine(i)});
  }
  return out;
}

inline QByteArray header(const QString& code = kCode, const QString& password = kPassword) {
  return "header " + code.toUtf8() + "\n12345678901234" + password.toUtf8() +
         "\nstart 2024-06-10\n";
}

inline QByteArray mainText(const std::vector<Section>& list, const QByteArray& head = header()) {
  QByteArray f = head;
  for (const Section& s : list) {
    f += s.begin + "\n" + s.body;
    if (!s.end.isEmpty()) f += s.end + "\n";
  }
  return f;
}

enum class Outcome { NoRun, Finished, Killed };

// Memory-backed where the system has it (and room for the largest case, a 100 MB line read and
// deciphered): the many whole loads then cost no disk syncs.
// Not on Windows: under Wine "/dev/shm" names the host's folder on drive Z:, and asking Wine's
// volume service about it (as QStorageInfo does) crashes that service, which hangs every later
// question about a volume.
inline QString tempTemplate() {
#ifdef Q_OS_WIN
  const bool roomy = false;
  const QFileInfo shm;
#else
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  const bool roomy = shm.isDir() && shm.isWritable() &&
                     QStorageInfo(shm.filePath()).bytesAvailable() > (qint64(1) << 30);
#endif
  const QString base = roomy ? shm.filePath() : QDir::tempPath();
  return base + QStringLiteral("/marvolt-reliability-XXXXXX");
}

class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    volume0 = tmp.filePath("root");
    folder = volume0 + "/Applications/Marvolt";
    ASSERT_TRUE(QDir().mkpath(folder + "/db"));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("mail")));
    dbPath = folder + "/db/dbmarvolt.sqlite";
    loadFile = tmp.filePath("mail/load.sql");
    resetDatabase();
    controller = std::make_unique<LoadController>(dialogs, view, connection, volume0);
    controller->runEnded = [this](bool finished) { ended = finished ? 1 : 0; };
  }

  // A fresh database: the program's connection goes first, as at the next load start.
  void resetDatabase() {
    connection.reset();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(dbPath + suffix);
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(kMarvoltSchema);
    db.exec(kLoadTables);
  }

  void makeLoadFile(const QByteArray& plain, const QString& code = kCode) {
    const QString mainPath = tmp.filePath("plain.txt");
    testing_support::writeAll(mainPath, plain);
    QFile::remove(loadFile);
    ASSERT_TRUE(EncryptAES(code, mainPath, loadFile));
    QFile::remove(mainPath);
  }

  // The whole load as the user starts it; waits for the run's end when a run began.
  Outcome runLoad(const QString& password = kPassword, const QString& code = kCode) {
    dialogs.messages.clear();
    view.password = password;
    view.accessCode = code;
    ended = -1;
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(loadFile);
    controller->pb_download_Pressed();
    if (!controller->runInProgress()) return Outcome::NoRun;
    EXPECT_TRUE(testing_support::waitUntil([this] { return ended >= 0; })) << "the run hangs";
    return ended == 1 ? Outcome::Finished : Outcome::Killed;
  }

  // A connection of our own, never through a test's shim file system.
  SQLite::Database open() const {
    return SQLite::Database(dbPath.toStdString(), SQLite::OPEN_READWRITE, 2000,
                            testing_support::systemVfsName());
  }

  // The rows of sections(), stored whole: one fund, two prices, two notes per SQL block.
  static std::vector<int> wholeRows() {
    std::vector<int> rows(kCount, 2);
    rows[0] = 1;
    return rows;
  }

  // Rows each module left: funds, prices added from the start day on, then notes per SQL block.
  std::vector<int> moduleRows() const {
    SQLite::Database db = open();
    std::vector<int> out;
    out.push_back(db.execAndGet("SELECT count(*) FROM fund_look_up").getInt());
    out.push_back(db.execAndGet("SELECT count(*) FROM share_price WHERE share_price < 5").getInt());
    for (int m = specified::kFirstSqlBlock + 1; m <= kCount; ++m)
      out.push_back(
          db.execAndGet("SELECT count(*) FROM notes WHERE module = " + std::to_string(m)).getInt());
    return out;
  }

  // The promise after any load: the database intact, every module stored whole or not at all and
  // only ever the modules before the first that failed, no plaintext on disk, the run over.
  // Returns how many modules are stored.
  int expectSound(const std::vector<int>& whole = wholeRows()) {
    {
      SQLite::Database db = open();
      EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    }
    const std::vector<int> rows = moduleRows();
    int stored = 0;
    while (stored < kCount && rows[stored] == whole[stored]) ++stored;
    for (int m = stored; m < kCount; ++m) EXPECT_EQ(rows[m], 0) << "module " << m + 1 << " partial";
    EXPECT_FALSE(controller->runInProgress());
    expectNoPlaintext();
    return stored;
  }

  void expectNoPlaintext() const {
    const QString temp = folder + "/DwnTemp";
    EXPECT_FALSE(QFileInfo::exists(temp + "/" + QFileInfo(loadFile).fileName()));
    QDirIterator it(temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      EXPECT_TRUE(keptInTemp.contains(QFileInfo(path).fileName())) << path.toStdString();
    }
  }

  // Files under `root` whose bytes hold the password, which only the plaintext carries.
  static QStringList filesHoldingThePassword(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (testing_support::readAll(path).contains(kPassword.toUtf8())) found << path;
    }
    return found;
  }

  // The failure box and the label for a run that ended Killed.
  void expectToldFailure() const {
    const QString why = controller->state().error_proc();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(view.status, why);
    EXPECT_EQ(dialogs.messages, QStringList{specified::box(specified::kRunFailedTitle, {why})});
  }

  QTemporaryDir tmp{tempTemplate()};
  QString volume0, folder, dbPath, loadFile;
  QStringList keptInTemp;  // files a test put into DwnTemp itself
  ScriptedDialogs dialogs;
  FakeView view;
  LoadController::Connection connection;
  std::unique_ptr<LoadController> controller;
  int ended = -1;
};

// --- Child processes: marvolt-load as the user runs it. ----------------------------------------

struct ChildResult {
  int exitCode = -1;
  QString output;
};

// marvolt-load on `load` with the usual password and access code, as `uid` when given (through
// setpriv: POSIX only), with `options` (such as --check) first.
inline ChildResult runLoader(const QString& marvoltFolder, const QString& load, int uid = -1,
                             const QString& code = kCode, const QStringList& options = {}) {
  QProcess p;
  QStringList args = options + QStringList{"--marvolt-folder", marvoltFolder, load};
  if (uid >= 0) {
    args.prepend(QStringLiteral(MARVOLT_LOAD_EXE));
    args = QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                       "--clear-groups", "--"} +
           args;
    p.start("setpriv", args);
  } else {
    testing_support::startWithoutConsole(p, QStringLiteral(MARVOLT_LOAD_EXE), args);
  }
  if (!p.waitForStarted()) return {};
  p.write((kPassword + "\n" + code + "\n").toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput())};
}

// marvolt-load started on `load`; the secrets are already written. It ends with the object at the
// latest.
class RunningLoader {
 public:
  RunningLoader(const QString& marvoltFolder, const QString& load) {
    testing_support::startWithoutConsole(mProcess, QStringLiteral(MARVOLT_LOAD_EXE),
                                         {"--marvolt-folder", marvoltFolder, load});
    if (!mProcess.waitForStarted()) return;
    mProcess.write((kPassword + "\n" + kCode + "\n").toUtf8());
    mProcess.closeWriteChannel();
  }
  ~RunningLoader() {
    if (mProcess.state() != QProcess::NotRunning) {
      kill();
      mProcess.waitForFinished();
    }
  }
  // Waits (up to 15 s) until the output holds `text`.
  bool waitFor(const QString& wanted) {
    const QByteArray text = wanted.toUtf8();
    return testing_support::waitUntil(
        [&] {
          mProcess.waitForReadyRead(10);
          mOut += mProcess.readAllStandardOutput();
          return mOut.contains(text);
        },
        15000);
  }
  ChildResult finish() {
    // It may have ended while its output was awaited; waitForFinished is false then.
    const bool ended = mProcess.state() == QProcess::NotRunning || mProcess.waitForFinished(20000);
    mOut += mProcess.readAllStandardOutput();
    if (!ended || mProcess.exitStatus() != QProcess::NormalExit)
      return {-1, QString::fromUtf8(mOut)};
    return {mProcess.exitCode(), QString::fromUtf8(mOut)};
  }
  // Ends it at once, with no chance to tidy up: SIGKILL on POSIX, TerminateProcess on Windows.
  void kill() { mProcess.kill(); }
  qint64 pid() const { return mProcess.processId(); }

 private:
  QProcess mProcess;
  QByteArray mOut;
};

}  // namespace reliability
