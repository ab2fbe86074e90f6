// marvolt-bench: times the loader's parts against openssl and the sqlite3 shell on a large load.
//   marvolt-bench --bin DIR --work DIR [--rounds N] [--rounds-large N] [--seed N] [--cipher-only 1]
// DIR of --bin holds marvolt-pack and marvolt-load. Each figure runs both sides in turn, several
// rounds (the order alternating), and compares the medians. The timed sides of our own code run
// as child processes of this program, like the reference tools, so both include a process start.
#include "bench_data.h"
#include "load/sqlite_setup.h"

#include "import/importer.h"
#include "import/marvolt_connection.h"
#include "import/page_cache.h"
#include "import/restore_points.h"
#include "import/sections.h"
#include "load/dialogs.h"
#include "load/load_controller.h"
#include "load/load_state.h"
#include "load/status_view.h"
#include "loadfile/cipher.h"
#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/format2.h"
#include "loadfile/picked_file.h"
#include "loadfile/plaintext_file.h"
#include "task/task.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct ProcessRun {
  double seconds = 0;
  double cpu = 0;  // user + system, with the processes it waited for
};

double cpuSeconds(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; stdin from `in` (or /dev/null), stdout and stderr into `log`.
// Throws when it does not exit 0.
ProcessRun runProcess(const std::vector<std::string>& args, const std::string& in,
                      const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const Clock::time_point t0 = Clock::now();
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(err));
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ProcessRun run{secondsSince(t0), cpuSeconds(usage)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    if (text.size() > 2000) text = text.substr(text.size() - 2000);
    throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + "):\n" + text);
  }
  return run;
}

constexpr const char* kFilled = "share_price (gap filling)";
constexpr int kLargeScale = 10;  // the large load against the present one
constexpr std::uint64_t kOldPrices = 5'000'000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// Row counts of every table, to show that both sides did the same work. The share prices that the
// gap filling wrote (dated by the day alone) are counted apart.
std::map<std::string, long long> tableRows(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  std::vector<std::string> tables;
  SQLite::Statement list(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  while (list.executeStep()) tables.push_back(list.getColumn(0).getString());
  std::map<std::string, long long> rows;
  for (const std::string& t : tables)
    rows[t] = db.execAndGet("SELECT count(*) FROM \"" + t + "\"").getInt64();
  rows[kFilled] =
      db.execAndGet("SELECT count(*) FROM share_price WHERE length(date) = 10").getInt64();
  rows["share_price"] -= rows[kFilled];
  return rows;
}

// Warns when the two sides' tables differ. `referenceFills`: the reference side does the gap
// filling too; otherwise only ours has filled rows.
void checkSameRows(const std::string& what, const std::string& ours, const std::string& ref,
                   bool referenceFills) {
  auto a = tableRows(ours);
  auto b = tableRows(ref);
  const long long filled = a[kFilled];
  if (!referenceFills) b[kFilled] = filled;
  if (a == b && filled > 0) return;
  std::fprintf(stderr, "warning: %s: the two sides' tables differ:\n", what.c_str());
  for (const auto& [table, n] : a) {
    const auto it = b.find(table);
    const long long m = it == b.end() ? -1 : it->second;
    if (m != n || (table == kFilled && n == 0))
      std::fprintf(stderr, "  %s: ours %lld, reference %lld\n", table.c_str(), n, m);
  }
}

struct Figure {
  std::string name;
  double target;
  std::vector<double> ours = {};  // wall-clock seconds
  std::vector<double> reference = {};
  std::vector<double> oursCpu = {};  // user + system seconds
  std::vector<double> referenceCpu = {};
};

// An end-to-end figure's load and what it measured besides the times.
struct EndToEnd {
  Figure figure;
  std::string load;  // "105 MB" and so on
  std::string database;
  double mainMb = 0;
  double boundMib = 0;  // of the peak memory
  std::vector<double> peaksMib = {};
};

// ---- the sides of our own code, run as child processes ------------------------------------------

// Format 1 the way a load deciphers it: into a main file without a name in the folder of a[2].
// a[2] is then made as long as the plaintext (a sparse file, no data written) for the size check.
int childDecrypt(const QStringList& a) {
  const UniqueFd folder = folder_walk::openFolderPath(QFileInfo(a[2]).absolutePath());
  PickedFile loadFile;
  int error = 0;
  auto mainFile =
      PlaintextFile::createUnnamed(folder.get(), fileNameBytes(QStringLiteral("main.txt")), error);
  if (!mainFile || !loadFile.pick(a[1])) return 1;
  const UniqueFd in = loadFile.openForReading();
  if (decipherLoadFile(a[0], in.get(), *mainFile).outcome != DecryptOutcome::Done) return 1;
  QFile sized(a[2]);
  return sized.open(QIODevice::WriteOnly) && sized.resize(mainFile->size()) ? 0 : 1;
}

// Format 2 into a new owner-only file.
int childDecrypt2(const QStringList& a) {
  QFile in(a[1]);
  QFile out(a[2]);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
      !out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return 1;
  const format2::Outcome outcome = format2::decipher(
      a[0], in, in.size(), [&out](const char* data, qint64 n) { return out.write(data, n) == n; });
  return outcome == format2::Outcome::Done ? 0 : 1;
}

// One guess: the key from a code with the packer's parameters.
int childDerive(const QStringList& a) {
  return format2::deriveKey(a[0], format2::kPackScrypt, QByteArray(format2::kSaltSize, 's'))
                 .isEmpty()
             ? 1
             : 0;
}

// The window's side of a load start, answered at once: the Marvolt folder given, the load file
// picked.
class AnsweringDialogs : public Dialogs {
 public:
  explicit AnsweringDialogs(QString loadFile) : mLoadFile(std::move(loadFile)) {}
  void showMessage(const QString& text) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
  Button askThreeButtons(const ThreeButtons&) override { return Button::Cancel; }
  QString pickFolder() override { return {}; }
  QString pickLoadFile() override { return mLoadFile; }
  bool confirm(const QString&) override { return true; }

 private:
  QString mLoadFile;
};

class TypedView : public StatusView {
 public:
  QString passwordText() const override { return QString::fromLatin1(bench::kPassword); }
  QString accessCodeText() const override { return QString::fromLatin1(bench::kAccessCode); }
  void setStatusText(const QString& text) override { mStatus = text; }
  QString statusText() const override { return mStatus; }
  void setTotalProgress(double) override {}
  void setBusyVisible(bool) override {}
  void setLoadControlsEnabled(bool) override {}

 private:
  QString mStatus;
};

// The window's longest stall during the load start of a[1] into the Marvolt folder a[0]: a timer
// on the window's thread asks every millisecond, and the longest time between two answers is the
// stall. Writes it and the load start's whole time (milliseconds) to a[2]; the run that follows
// is stopped at once.
int childStall(const QStringList& a) {
  AnsweringDialogs dialogs(a[1]);
  TypedView view;
  LoadController::Connection db;
  LoadController controller(dialogs, view, db, QString());
  controller.setMarvoltFolderOverride(a[0]);
  controller.setJournalPath(a[2] + QStringLiteral(".journal"));
  bool ended = false;
  controller.runEnded = [&ended](bool) { ended = true; };
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  Clock::time_point last = Clock::now();
  double longest = 0;
  QTimer ticks;
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, ms(now - last));
    last = now;
  });
  ticks.start();
  const Clock::time_point start = Clock::now();
  last = start;
  controller.pb_download_Pressed();
  const Clock::time_point started = Clock::now();
  longest = std::max(longest, ms(started - last));
  ticks.stop();
  const bool running = controller.runInProgress();
  controller.stopAndThen([] {});
  while (running && !ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  std::ofstream(a[2].toStdString()) << longest << " " << ms(started - start) << "\n";
  return running ? 0 : 1;
}

// Runs one or more import modules on a database the way the import sequence does.
int childModules(const QStringList& a, bool sharePrice) {
  Task task;
  LoadState state;
  state.f_main_file = a[1];
  state.main_file = PlaintextFile::openExisting(state.f_main_file);
  state.start_date = QDate::fromString(QString::fromLatin1(bench::kStartDate), Qt::ISODate);
  SQLite::Database db(a[0].toStdString(), SQLite::OPEN_READWRITE);
  LargerPageCache cache(db, importCacheKib(QFileInfo(state.f_main_file).size()));
  Importer importer(state, db, task);
  if (sharePrice) return importer.m_share_price() ? 0 : 1;
  for (const sections::Section& section : sections::kAll)
    if (section.kind == sections::Kind::SqlBlock && !importer.runStep(section.index)) {
      std::fprintf(stderr, "%s\n", state.error_proc().toUtf8().constData());
      return 1;
    }
  return 0;
}

// A restore point of the database a[0], taken the way a load's run takes it: on the load's own
// connection, asked between the steps whether to stop.
int childRestorePoint(const QStringList& a) {
  OpenedDatabase opened = openMarvoltDatabase(a[0], DatabaseUse::Load, 5000);
  if (!opened.db) {
    std::fprintf(stderr, "%s\n", opened.error.toUtf8().constData());
    return 1;
  }
  const restore_points::Result taken =
      restore_points::take(*opened.db, QFileInfo(a[0]).absolutePath(), [] { return false; });
  if (taken.outcome == restore_points::Result::Outcome::Done) return 0;
  std::fprintf(stderr, "%s\n", taken.error.toUtf8().constData());
  return 1;
}

// The gap filling once, rolled back; prints its time. For profiling.
int childGap(const QStringList& a) {
  Task task;
  LoadState state;
  state.start_date = QDate::fromString(QString::fromLatin1(bench::kStartDate), Qt::ISODate);
  SQLite::Database db(a[0].toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Transaction transaction(db);
  Importer importer(state, db, task);
  const Clock::time_point t0 = Clock::now();
  importer.m_ajust_share_prices();
  std::printf("%.4f s\n", secondsSince(t0));
  return 0;
}

// ---- the benchmark
// -------------------------------------------------------------------------------

// One generated load, packed, with the database it loads into.
struct Load {
  fs::path dir;
  bench::GeneratedLoad data;
  std::string file;   // the load file
  std::string file2;  // the same in format 2
  std::string templateDb;
  std::string name() const {
    char s[32];
    std::snprintf(s, sizeof s, "%.0f MB", data.mainBytes / 1e6);
    return s;
  }
};

class Bench {
 public:
  Bench(std::string self, fs::path bin, fs::path work, int rounds, int roundsLarge,
        std::uint64_t seed, bool cipherOnly)
      : mCipherOnly(cipherOnly),
        mSelf(std::move(self)),
        mBin(std::move(bin)),
        mWork(std::move(work)),
        mRounds(rounds),
        mRoundsLarge(roundsLarge),
        mSeed(seed) {}

  void run();

 private:
  std::string path(const std::string& name) const { return (mWork / name).string(); }
  std::string log() const { return path("last.log"); }
  void copy(const std::string& from, const std::string& to) const {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  // A copy of a database written out before a timed run, so that no run pays for the disk
  // writing back the hundreds of megabytes copied just before it.
  void freshCopy(const std::string& from, const std::string& to) const {
    copy(from, to);
    ::sync();
  }
  fs::path marvoltFolder() const { return mWork / "Marvolt"; }
  std::string marvoltDb() const { return (marvoltFolder() / "db" / "dbmarvolt.sqlite").string(); }
  // Both sides, alternating which goes first.
  template <typename Ours, typename Ref>
  void rounds(Figure& f, int count, Ours ours, Ref ref) {
    const auto add = [](std::vector<double>& wall, std::vector<double>& cpu, ProcessRun run) {
      wall.push_back(run.seconds);
      cpu.push_back(run.cpu);
    };
    for (int r = 0; r < count; ++r) {
      if (r % 2 == 0) {
        add(f.ours, f.oursCpu, ours(r));
        add(f.reference, f.referenceCpu, ref(r));
      } else {
        add(f.reference, f.referenceCpu, ref(r));
        add(f.ours, f.oursCpu, ours(r));
      }
      std::printf("  %-40s round %d: ours %.3f s, reference %.3f s\n", f.name.c_str(), r + 1,
                  f.ours.back(), f.reference.back());
      std::fflush(stdout);
    }
  }

  Load prepare(const std::string& dir, int scale);
  void decipher(Figure& f);
  void decipher2(Figure& f);
  void guess(Figure& f);
  void sharePrice(Figure& f);
  void sqlBlocks(Figure& f);
  void gapFilling(Figure& f, double& middle);
  void windowStall();
  ProcessRun loadOnce(const Load& load, const std::string& db, bool restorePoint, double& peakMib);
  void restorePoint(Figure& f, const std::string& db);
  void loadWithPoint(Figure& f, const Load& load, const std::string& db);
  EndToEnd endToEnd(const Load& load, const std::string& db, const std::string& dbName,
                    std::uint64_t pricesBefore, double target, int count);

  bool mCipherOnly;
  std::string mSelf;
  fs::path mBin;
  fs::path mWork;
  int mRounds;
  int mRoundsLarge;
  std::uint64_t mSeed;
  Load mPresent;
  std::string mKeyHex;
};

Load Bench::prepare(const std::string& dir, int scale) {
  Load load;
  load.dir = mWork / dir;
  fs::create_directories(load.dir);
  const Clock::time_point t0 = Clock::now();
  load.data = bench::generateLoad(load.dir.string(), mSeed, scale);
  load.templateDb = (load.dir / "template.sqlite").string();
  bench::makeTemplateDb(load.templateDb);
  load.file = (load.dir / "load.sql").string();
  const std::string codeFile = path("code.txt");
  std::ofstream(codeFile) << bench::kAccessCode << "\n";
  runProcess({(mBin / "marvolt-pack").string(), load.data.mainFile, load.file}, codeFile, log());
  load.file2 = (load.dir / "load2.sql").string();
  runProcess({(mBin / "marvolt-pack").string(), "--format", "2", load.data.mainFile, load.file2},
             codeFile, log());
  std::printf(
      "Generated in %.1f s (seed %llu): main file %.1f MB from %s, %llu share price lines, SQL "
      "blocks %.1f MB (largest %.1f MB)\n",
      secondsSince(t0), static_cast<unsigned long long>(mSeed), load.data.mainBytes / 1e6,
      load.data.startDate.c_str(), static_cast<unsigned long long>(load.data.sharePriceLines),
      load.data.blockBytes / 1e6, load.data.largestBlockBytes / 1e6);
  std::fflush(stdout);
  return load;
}

void Bench::decipher(Figure& f) {
  const std::string ours = path("deciphered_ours.txt");
  const std::string ref = path("deciphered_ref.txt");
  rounds(
      f, mRounds,
      [&](int) {
        fs::remove(ours);
        return runProcess({mSelf, "--decrypt", bench::kAccessCode, mPresent.file, ours}, {}, log());
      },
      [&](int) {
        fs::remove(ref);
        return runProcess({"openssl", "enc", "-d", "-aes-128-cfb", "-K", mKeyHex, "-iv",
                           std::string(32, '0'), "-nosalt", "-in", mPresent.file, "-out", ref},
                          {}, log());
      });
  if (fs::file_size(ours) != fs::file_size(ref) || fs::file_size(ours) != mPresent.data.mainBytes)
    std::fprintf(stderr, "warning: the deciphered files differ in size\n");
  fs::remove(ours);
  fs::remove(ref);
}

// Format 2 against format 1 plus the one key derivation that format 2 adds, both our own code.
void Bench::decipher2(Figure& f) {
  const std::string two = path("deciphered_2.txt");
  const std::string one = path("deciphered_1.txt");
  rounds(
      f, mRounds,
      [&](int) {
        fs::remove(two);
        return runProcess({mSelf, "--decrypt2", bench::kAccessCode, mPresent.file2, two}, {},
                          log());
      },
      [&](int) {
        fs::remove(one);
        const ProcessRun a =
            runProcess({mSelf, "--decrypt", bench::kAccessCode, mPresent.file, one}, {}, log());
        const ProcessRun b = runProcess({mSelf, "--derive", bench::kAccessCode}, {}, log());
        return ProcessRun{a.seconds + b.seconds, a.cpu + b.cpu};
      });
  if (fs::file_size(two) != fs::file_size(one) || fs::file_size(two) != mPresent.data.mainBytes)
    std::fprintf(stderr, "warning: the deciphered files differ in size\n");
  fs::remove(two);
  fs::remove(one);
}

// One guess at a code: our key derivation against `openssl kdf` with the same parameters.
void Bench::guess(Figure& f) {
  const format2::Scrypt s = format2::kPackScrypt;
  rounds(
      f, std::max(mRounds, 7),
      [&](int) {
        return runProcess({mSelf, "--derive", "K7Q4ZX"}, {}, log());
      },
      [&](int) {
        return runProcess(
            {"openssl", "kdf", "-keylen", "32", "-kdfopt", "pass:K7Q4ZX", "-kdfopt",
             "salt:ssssssssssssssss", "-kdfopt", "n:" + std::to_string(s.n()), "-kdfopt",
             "r:" + std::to_string(s.r), "-kdfopt", "p:" + std::to_string(s.p), "-kdfopt",
             "maxmem_bytes:" + std::to_string(s.memoryBytes()), "SCRYPT"},
            {}, log());
      });
}

void Bench::sharePrice(Figure& f) {
  const std::string ours = path("share_ours.sqlite");
  const std::string ref = path("share_ref.sqlite");
  rounds(
      f, mRounds,
      [&](int) {
        copy(mPresent.templateDb, ours);
        return runProcess({mSelf, "--share-price", ours, mPresent.data.mainFile}, {}, log());
      },
      [&](int) {
        copy(mPresent.templateDb, ref);
        return runProcess({"sqlite3", "-bail", ref}, mPresent.data.shareScript, log());
      });
  checkSameRows("share prices", ours, ref, true);
  fs::remove(ours);
  fs::remove(ref);
}

void Bench::sqlBlocks(Figure& f) {
  const std::string ours = path("blocks_ours.sqlite");
  const std::string ref = path("blocks_ref.sqlite");
  rounds(
      f, mRounds,
      [&](int) {
        copy(mPresent.templateDb, ours);
        return runProcess({mSelf, "--sql-blocks", ours, mPresent.data.mainFile}, {}, log());
      },
      [&](int) {
        copy(mPresent.templateDb, ref);
        return runProcess({"sqlite3", "-bail", ref}, mPresent.data.blocksScript, log());
      });
  const auto a = tableRows(ours);
  const auto b = tableRows(ref);
  if (a != b) std::fprintf(stderr, "warning: SQL blocks: the two sides' tables differ\n");
  fs::remove(ours);
  fs::remove(ref);
}

// Both sides in this process: the same code on a large and on a small table. Rolled back each
// time, so every round starts from the same table.
void Bench::gapFilling(Figure& f, double& middle) {
  bench::makeGapDb(path("gap_2000000.sqlite"), 2'000'000, mSeed);
  bench::makeGapDb(path("gap_200000.sqlite"), 200'000, mSeed);
  bench::makeGapDb(path("gap_20000.sqlite"), 20'000, mSeed);
  Task task;
  LoadState state;
  state.start_date = QDate::fromString(QString::fromLatin1(bench::kStartDate), Qt::ISODate);
  SQLite::Database large(path("gap_2000000.sqlite"), SQLite::OPEN_READWRITE);
  SQLite::Database medium(path("gap_200000.sqlite"), SQLite::OPEN_READWRITE);
  SQLite::Database small(path("gap_20000.sqlite"), SQLite::OPEN_READWRITE);
  const auto fill = [&](SQLite::Database& db) {
    SQLite::Transaction transaction(db);
    Importer importer(state, db, task);
    rusage u0{};
    getrusage(RUSAGE_SELF, &u0);
    const Clock::time_point t0 = Clock::now();
    importer.m_ajust_share_prices();
    const double wall = secondsSince(t0);
    rusage u1{};
    getrusage(RUSAGE_SELF, &u1);
    return ProcessRun{wall, cpuSeconds(u1) - cpuSeconds(u0)};
  };
  fill(large);  // the first run reads the tables from disk
  fill(medium);
  fill(small);
  std::vector<double> mid;
  rounds(
      f, std::max(mRounds, 7),  // cheap, and short times are noisy
      [&](int) {
        mid.push_back(fill(medium).seconds);
        return fill(large);
      },
      [&](int) { return fill(small); });
  middle = median(mid);
}

// The whole load into a copy of `db`: marvolt-load against openssl enc -d, then the sqlite3 shell
// running the same SQL (without gap filling: ours does more).
EndToEnd Bench::endToEnd(const Load& load, const std::string& db, const std::string& dbName,
                         std::uint64_t pricesBefore, double target, int count) {
  const std::string script = bench::writeEndToEndScript(load.data, pricesBefore);
  EndToEnd e{{"end to end, " + load.name() + dbName, target}, load.name(), dbName};
  e.mainMb = load.data.mainBytes / 1e6;
  e.boundMib = 3 * (load.data.largestBlockBytes / 1048576.0) + 50 + kImportCacheBudgetKib / 1024.0;
  const std::string ours = marvoltDb();
  const std::string ref = path("end_to_end_ref.sqlite");
  const std::string refMain = path("end_to_end_main.txt");
  rounds(
      e.figure, count,
      [&](int) {
        // The pipeline takes no restore point, so neither does our side here.
        double peak = 0;
        const ProcessRun run = loadOnce(load, db, false, peak);
        e.peaksMib.push_back(peak);
        return run;
      },
      [&](int) {
        freshCopy(db, ref);
        fs::remove(refMain);
        const ProcessRun a =
            runProcess({"openssl", "enc", "-d", "-aes-128-cfb", "-K", mKeyHex, "-iv",
                        std::string(32, '0'), "-nosalt", "-in", load.file, "-out", refMain},
                       {}, log());
        const ProcessRun b = runProcess({"sqlite3", "-bail", ref}, script, log());
        return ProcessRun{a.seconds + b.seconds, a.cpu + b.cpu};
      });
  checkSameRows(e.figure.name, ours, ref, false);
  fs::remove(ours);
  fs::remove(ref);
  fs::remove(refMain);
  return e;
}

// marvolt-load into a copy of `db` in the Marvolt folder, with a restore point or without; its
// peak memory in `peakMib`. The restore points of earlier runs are removed first.
ProcessRun Bench::loadOnce(const Load& load, const std::string& db, bool restorePoint,
                           double& peakMib) {
  const std::string secrets = path("secrets.txt");
  const std::string loadCopy = path("load_copy.sql");
  const std::string peakFile = path("peak.txt");
  std::ofstream(secrets) << bench::kPassword << "\n" << bench::kAccessCode << "\n";
  fs::create_directories(marvoltFolder() / "db");
  fs::remove_all(marvoltFolder() / "db" / restore_points::kFolderName);
  copy(load.file, loadCopy);  // the load removes its load file
  freshCopy(db, marvoltDb());
  std::vector<std::string> args = {mSelf,
                                   "--peak",
                                   peakFile,
                                   (mBin / "marvolt-load").string(),
                                   "--marvolt-folder",
                                   marvoltFolder().string(),
                                   loadCopy};
  if (!restorePoint) args.insert(args.end() - 1, "--no-restore-point");
  const ProcessRun run = runProcess(args, secrets, log());
  double kib = 0;
  std::ifstream(peakFile) >> kib;
  peakMib = kib / 1024;
  return run;
}

// Our restore point of `db`, taken as a load's run takes it, against the sqlite3 shell's .backup
// of the same database into the same folder.
void Bench::restorePoint(Figure& f, const std::string& db) {
  const fs::path dbFolder = marvoltFolder() / "db";
  const fs::path points = dbFolder / restore_points::kFolderName;
  const std::string ours = marvoltDb();
  const std::string ref = (dbFolder / "backup.sqlite").string();
  fs::create_directories(dbFolder);
  freshCopy(db, ours);
  std::printf("  the database: %.1f MB\n", fs::file_size(ours) / 1e6);
  rounds(
      f, mRounds,
      [&](int) {
        fs::remove_all(points);
        ::sync();
        return runProcess({mSelf, "--restore-point", ours}, {}, log());
      },
      [&](int) {
        fs::remove(ref);
        ::sync();
        return runProcess({"sqlite3", ours, ".backup '" + ref + "'"}, {}, log());
      });
  if (restore_points::list(QString::fromStdString(dbFolder.string())).size() != 1 ||
      fs::file_size(ref) != fs::file_size(ours))
    std::fprintf(stderr, "warning: restore point: the copies differ from the database\n");
  fs::remove_all(points);
  fs::remove(ref);
  fs::remove(ours);
}

// What a restore point adds to a whole load into `db`: marvolt-load with one against without.
void Bench::loadWithPoint(Figure& f, const Load& load, const std::string& db) {
  double peak = 0;
  rounds(
      f, mRounds, [&](int) { return loadOnce(load, db, true, peak); },
      [&](int) { return loadOnce(load, db, false, peak); });
  fs::remove_all(marvoltFolder() / "db" / restore_points::kFolderName);
  fs::remove(marvoltDb());
}

// The window's longest stall at the load start, for both formats; the reference is the load start's
// whole time, which is what the window stood still for while its steps ran on the window's thread.
void Bench::windowStall() {
  const fs::path folder = mWork / "Marvolt";
  const std::string db = (folder / "db" / "dbmarvolt.sqlite").string();
  const std::string loadCopy = path("load_copy.sql");
  const std::string out = path("stall.txt");
  fs::create_directories(folder / "db");
  std::printf(
      "\nThe window at the load start (deciphering, the header check, the connection), medians of "
      "%d rounds.\n\n| load file | longest stall | load start | ratio | target | met |\n"
      "|---|---|---|---|---|---|\n",
      mRounds);
  for (const bool two : {false, true}) {
    std::vector<double> stalls;
    std::vector<double> starts;
    for (int r = 0; r < mRounds; ++r) {
      copy(mPresent.templateDb, db);
      copy(two ? mPresent.file2 : mPresent.file, loadCopy);
      runProcess({mSelf, "--stall", folder.string(), loadCopy, out}, {}, log());
      double stall = 0;
      double whole = 0;
      std::ifstream(out) >> stall >> whole;
      stalls.push_back(stall);
      starts.push_back(whole);
    }
    const double stall = median(stalls);
    const double whole = median(starts);
    std::printf("| %s, format %d | %.1f ms | %.1f ms | %.3f | ≤ 100 ms | %s |\n",
                mPresent.name().c_str(), two ? 2 : 1, stall, whole, stall / whole,
                stall <= 100 ? "yes" : "NO");
  }
  fs::remove(db);
  fs::remove(loadCopy);
  fs::remove(out);
  std::fflush(stdout);
}

void printCpuTimes(const std::vector<Figure>& figures) {
  std::printf(
      "\nCPU time (user + system), medians: less disturbed by other work on the machine.\n\n");
  std::printf("| figure | ours | reference | ratio |\n|---|---|---|---|\n");
  for (const Figure& f : figures) {
    const double o = median(f.oursCpu);
    const double r = median(f.referenceCpu);
    std::printf("| %s | %.3f s | %.3f s | %.2f |\n", f.name.c_str(), o, r, o / r);
  }
}

void Bench::run() {
  fs::create_directories(mWork);
  mKeyHex = hex(shapeAesKey(QString::fromLatin1(bench::kAccessCode)));
  mPresent = prepare("present", 1);
  std::vector<Figure> figures = {
      {"deciphering", 1.05},
      {"deciphering format 2 against format 1 + one key derivation", 1.1},
      {"one guess (scrypt N = 2^17, r = 8, p = 1) against openssl kdf", 1.1},
  };
  decipher(figures[0]);
  decipher2(figures[1]);
  guess(figures[2]);
  windowStall();
  double gapMiddle = 0;
  if (!mCipherOnly) {
    figures.push_back({"share price section", 1.0});
    figures.push_back({"eleven SQL blocks", 1.05});
    figures.push_back({"gap filling, 2,000,000 vs 20,000 rows", 2.0});
    sharePrice(figures[3]);
    sqlBlocks(figures[4]);
    gapFilling(figures[5], gapMiddle);
  }

  std::vector<EndToEnd> ends;
  if (!mCipherOnly) ends.push_back(endToEnd(mPresent, mPresent.templateDb, "", 0, 0.8, mRounds));
  Figure pointCopy{"restore point of 5,000,000 prices against sqlite3 .backup", 1.2};
  Figure pointLoad{"end to end into 5,000,000 prices, with a restore point against without", 0};
  for (const bool dateIndex : {false, true}) {
    if (mCipherOnly) break;
    // The older prices are written straight into the table with SQL, not loaded: five loads'
    // worth through marvolt-load would take minutes and give the same table.
    const std::string db = path("old_prices.sqlite");
    bench::makeOldPricesDb(db, kOldPrices, dateIndex, mSeed);
    ends.push_back(endToEnd(mPresent, db,
                            dateIndex
                                ? " into 5,000,000 prices, indexes (fund_number, date), (date)"
                                : " into 5,000,000 prices, index (fund_number, date)",
                            kOldPrices, 0.67, mRounds));
    // Restore points of the database with both of the schema's indexes, as a user's has them.
    if (dateIndex) {
      restorePoint(pointCopy, db);
      loadWithPoint(pointLoad, mPresent, db);
      figures.push_back(pointCopy);
    }
    fs::remove(db);
  }
  const bench::GeneratedLoad present = mPresent.data;
  fs::remove_all(mPresent.dir);

  // The large load needs some twelve times its main file on disk while it runs.
  const std::uintmax_t largeNeeds = 12 * kLargeScale * present.mainBytes;
  if (mCipherOnly) mRoundsLarge = 0;
  if (mRoundsLarge > 0 && fs::space(mWork).available < largeNeeds) {
    std::printf("Only %.1f GB free beside %s, the large load needs %.1f GB: left out.\n",
                fs::space(mWork).available / 1e9, mWork.c_str(), largeNeeds / 1e9);
    mRoundsLarge = 0;
  }
  if (mRoundsLarge > 0) {
    const Load large = prepare("large", kLargeScale);
    ends.push_back(endToEnd(large, large.templateDb, "", 0, 0.8, mRoundsLarge));
    fs::remove_all(large.dir);
  }
  for (const EndToEnd& e : ends) figures.push_back(e.figure);

  bool all = true;
  const auto row = [&all](const std::string& name, const std::string& ours, const std::string& ref,
                          double ratio, double target) {
    const bool met = ratio <= target;
    all = all && met;
    std::printf("| %s | %s | %s | %.2f | ≤ %.2f | %s |\n", name.c_str(), ours.c_str(), ref.c_str(),
                ratio, target, met ? "yes" : "NO");
  };
  const auto seconds = [](double s) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f s", s);
    return std::string(t);
  };
  std::printf("\nWall-clock time, medians; ratio = ours / reference.\n\n");
  std::printf("| figure | ours | reference | ratio | target | met |\n|---|---|---|---|---|---|\n");
  for (const Figure& f : figures) {
    const double o = median(f.ours);
    const double r = median(f.reference);
    row(f.name, seconds(o), seconds(r), o / r, f.target);
  }
  // A guess is the processor time of one key derivation, whatever comes after it; CPU time, since
  // an attacker's cores do nothing else. Codes of six capital Latin letters or digits.
  const double guessSeconds = median(figures[2].oursCpu);
  const double codes = std::pow(36.0, 6);
  std::printf(
      "\nOne guess: %.3f s of CPU time (%.3f s wall-clock). All 36^6 = %.0f six-character codes: "
      "%.1f years on one core, %.1f days on a thousand (each core with %.0f MiB).\n",
      guessSeconds, median(figures[2].ours), codes, codes * guessSeconds / (365.25 * 86400),
      codes * guessSeconds / 1000 / 86400,
      static_cast<double>(format2::kPackScrypt.memoryBytes()) / (1 << 20));
  if (ends.empty()) {
    printCpuTimes(figures);
    std::printf(all ? "Every target met.\n" : "Some target missed.\n");
    return;
  }
  const EndToEnd& first = ends.front();
  const EndToEnd& last = ends.back();
  const double firstPerMb = median(first.figure.ours) / first.mainMb;
  const double lastPerMb = median(last.figure.ours) / last.mainMb;
  if (&first != &last && last.mainMb > first.mainMb) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.2f ms/MB", 1000 * lastPerMb);
    std::snprintf(b, sizeof b, "%.2f ms/MB", 1000 * firstPerMb);
    row("our time per MB, " + last.load + " over " + first.load, a, b, lastPerMb / firstPerMb,
        1.15);
  }
  for (const EndToEnd& e : ends) {
    const double peak = *std::max_element(e.peaksMib.begin(), e.peaksMib.end());
    char a[32], b[96];
    std::snprintf(a, sizeof a, "%.1f MiB", peak);
    std::snprintf(b, sizeof b, "%.1f MiB (3 × block + 50 + %lld)", e.boundMib,
                  static_cast<long long>(kImportCacheBudgetKib / 1024));
    row("peak memory of marvolt-load, " + e.load + e.database, a, b, peak / e.boundMib, 1.0);
  }

  std::printf(
      "\nEnd to end by size: ours (marvolt-load) against the pipeline (openssl enc -d, then\n"
      "the sqlite3 shell on the same SQL, without gap filling).\n\n");
  std::printf(
      "| load | database before | rounds | ours | pipeline | ratio | ours per MB | peak memory |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const EndToEnd& e : ends) {
    const double o = median(e.figure.ours);
    const double r = median(e.figure.reference);
    std::printf("| %s | %s | %zu | %.3f s | %.3f s | %.2f | %.2f ms | %.1f MiB |\n", e.load.c_str(),
                e.database.empty() ? "schema only" : e.database.c_str() + 6, e.figure.ours.size(),
                o, r, o / r, 1000 * o / e.mainMb,
                *std::max_element(e.peaksMib.begin(), e.peaksMib.end()));
  }
  if (&first != &last && last.mainMb > first.mainMb)
    std::printf("\nOur time per MB grows from %.2f ms at %s to %.2f ms at %s: %+.0f %%.\n",
                1000 * firstPerMb, first.load.c_str(), 1000 * lastPerMb, last.load.c_str(),
                100 * (lastPerMb / firstPerMb - 1));

  if (!pointLoad.ours.empty()) {
    const double with = median(pointLoad.ours);
    const double without = median(pointLoad.reference);
    std::printf(
        "\nWhat a restore point adds to the whole load of %s into 5,000,000 prices.\n\n"
        "| with restore point | without | added | added %% |\n|---|---|---|---|\n"
        "| %.3f s | %.3f s | %.3f s | %+.0f %% |\n",
        mPresent.name().c_str(), with, without, with - without, 100 * (with / without - 1));
  }

  printCpuTimes(figures);
  std::printf(
      "\nRounds: %d (gap filling %d, large load %d). Gap filling on 200,000 rows: %.3f s.\n",
      mRounds, std::max(mRounds, 7), mRoundsLarge, gapMiddle);
  std::printf(all ? "Every target met.\n" : "Some target missed.\n");
}

int usage() {
  std::fputs(
      "usage: marvolt-bench --bin DIR --work DIR [--rounds N] [--rounds-large N] [--seed N]\n"
      "       [--cipher-only 1]\n",
      stderr);
  return 2;
}

}  // namespace

// Runs a command and writes its peak resident size in KiB to a file. A process started from this
// large one would inherit its high-water mark; one forked from this small wrapper does not.
int peakWrapper(char** argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  std::ofstream(argv[0]) << usage.ru_maxrss << "\n";
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  prepareSqlite();
  if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0) return peakWrapper(argv + 2);
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  try {
    if (args.size() == 5 && args[1] == QStringLiteral("--decrypt"))
      return childDecrypt(args.mid(2));
    if (args.size() == 5 && args[1] == QStringLiteral("--decrypt2"))
      return childDecrypt2(args.mid(2));
    if (args.size() == 3 && args[1] == QStringLiteral("--derive")) return childDerive(args.mid(2));
    if (args.size() == 4 && args[1] == QStringLiteral("--share-price"))
      return childModules(args.mid(2), true);
    if (args.size() == 3 && args[1] == QStringLiteral("--gap")) return childGap(args.mid(2));
    if (args.size() == 3 && args[1] == QStringLiteral("--restore-point"))
      return childRestorePoint(args.mid(2));
    if (args.size() == 5 && args[1] == QStringLiteral("--stall")) return childStall(args.mid(2));
    if (args.size() == 4 && args[1] == QStringLiteral("--sql-blocks"))
      return childModules(args.mid(2), false);
    // The plain load, its template database and one with 5,000,000 older prices, for profiling:
    //   --generate DIR SCALE SEED
    if (args.size() == 5 && args[1] == QStringLiteral("--generate")) {
      const std::string dir = fs::absolute(args[2].toStdString()).string();
      const std::uint64_t seed = args[4].toULongLong();
      fs::create_directories(dir);
      bench::generateLoad(dir, seed, args[3].toInt());
      bench::makeTemplateDb(dir + "/template.sqlite");
      bench::makeOldPricesDb(dir + "/old_prices.sqlite", 5'000'000, false, seed);
      return 0;
    }

    std::string bin;
    std::string work;
    int rounds = 3;
    int roundsLarge = 3;
    std::uint64_t seed = 20250101;
    bool cipherOnly = false;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
      const std::string value = args[i + 1].toStdString();
      if (args[i] == QStringLiteral("--bin"))
        bin = value;
      else if (args[i] == QStringLiteral("--work"))
        work = value;
      else if (args[i] == QStringLiteral("--rounds"))
        rounds = std::max(1, std::stoi(value));
      else if (args[i] == QStringLiteral("--rounds-large"))
        roundsLarge = std::max(0, std::stoi(value));
      else if (args[i] == QStringLiteral("--seed"))
        seed = std::stoull(value);
      else if (args[i] == QStringLiteral("--cipher-only"))
        cipherOnly = value != "0";
      else
        return usage();
    }
    if (bin.empty() || work.empty() || args.size() % 2 == 0) return usage();
    Bench(fs::canonical("/proc/self/exe").string(), fs::absolute(bin), fs::absolute(work), rounds,
          roundsLarge, seed, cipherOnly)
        .run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marvolt-bench: %s\n", e.what());
    return 1;
  }
}
