// marvolt-bench: times the loader's parts against openssl and the sqlite3 shell on a large load.
//   marvolt-bench --bin DIR --work DIR [--rounds N] [--seed N]
// DIR of --bin holds marvolt-pack and marvolt-load. Each figure runs both sides in turn, several
// rounds (the order alternating), and compares the medians. The timed sides of our own code run
// as child processes of this program, like the reference tools, so both include a process start.
#include "bench_data.h"
#include "load/sqlite_setup.h"

#include "import/importer.h"
#include "load/load_state.h"
#include "loadfile/cipher.h"
#include "task/task.h"

#include <QCoreApplication>
#include <QDate>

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// Row counts of every table, to show that both sides did the same work.
std::map<std::string, long long> tableRows(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  std::vector<std::string> tables;
  SQLite::Statement list(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  while (list.executeStep()) tables.push_back(list.getColumn(0).getString());
  std::map<std::string, long long> rows;
  for (const std::string& t : tables)
    rows[t] = db.execAndGet("SELECT count(*) FROM \"" + t + "\"").getInt64();
  return rows;
}

void checkSameRows(const std::string& what, const std::string& ours, const std::string& ref) {
  const auto a = tableRows(ours);
  const auto b = tableRows(ref);
  if (a == b) return;
  std::fprintf(stderr, "warning: %s: the two sides' tables differ:\n", what.c_str());
  for (const auto& [table, n] : a) {
    const auto it = b.find(table);
    const long long m = it == b.end() ? -1 : it->second;
    if (m != n) std::fprintf(stderr, "  %s: ours %lld, reference %lld\n", table.c_str(), n, m);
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

// ---- the sides of our own code, run as child processes ------------------------------------------

int childDecrypt(const QStringList& a) { return DecryptAES(a[0], a[1], a[2]) ? 0 : 1; }

// Runs one or more import modules on a database the way the import sequence does.
int childModules(const QStringList& a, bool sharePrice) {
  Task task;
  LoadState state;
  state.f_main_file = a[1];
  state.main_file = PlaintextFile::openExisting(state.f_main_file);
  state.start_date = QDate::fromString(QString::fromLatin1(bench::kStartDate), Qt::ISODate);
  SQLite::Database db(a[0].toStdString(), SQLite::OPEN_READWRITE);
  Importer importer(state, db, task);
  if (sharePrice) return importer.m_share_price() ? 0 : 1;
  bool (Importer::*const blocks[])() = {
      &Importer::m_adv_personal,     &Importer::m_adv_career, &Importer::m_adv_treeview,
      &Importer::m_adv_comm_details, &Importer::m_adv_money,  &Importer::m_prod_sell,
      &Importer::m_asset_alloc,      &Importer::m_dop_invest, &Importer::m_history_invest,
      &Importer::m_inherit_invest,   &Importer::m_rating};
  for (const auto module : blocks)
    if (!(importer.*module)()) {
      std::fprintf(stderr, "%s\n", state.error_proc().toUtf8().constData());
      return 1;
    }
  return 0;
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

class Bench {
 public:
  Bench(std::string self, fs::path bin, fs::path work, int rounds, std::uint64_t seed)
      : mSelf(std::move(self)),
        mBin(std::move(bin)),
        mWork(std::move(work)),
        mRounds(rounds),
        mSeed(seed) {}

  void run();

 private:
  std::string path(const std::string& name) const { return (mWork / name).string(); }
  std::string log() const { return path("last.log"); }
  void copy(const std::string& from, const std::string& to) const {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  // Both sides, alternating which goes first.
  template <typename Ours, typename Ref>
  void rounds(Figure& f, Ours ours, Ref ref) {
    const auto add = [](std::vector<double>& wall, std::vector<double>& cpu, ProcessRun run) {
      wall.push_back(run.seconds);
      cpu.push_back(run.cpu);
    };
    for (int r = 0; r < mRounds; ++r) {
      if (r % 2 == 0) {
        add(f.ours, f.oursCpu, ours(r));
        add(f.reference, f.referenceCpu, ref(r));
      } else {
        add(f.reference, f.referenceCpu, ref(r));
        add(f.ours, f.oursCpu, ours(r));
      }
      std::printf("  %-28s round %d: ours %.3f s, reference %.3f s\n", f.name.c_str(), r + 1,
                  f.ours.back(), f.reference.back());
      std::fflush(stdout);
    }
  }

  void prepare();
  void decipher(Figure& f);
  void sharePrice(Figure& f);
  void sqlBlocks(Figure& f);
  void gapFilling(Figure& f, double& middle);
  void endToEnd(Figure& f, double& peakMb);

  std::string mSelf;
  fs::path mBin;
  fs::path mWork;
  int mRounds;
  std::uint64_t mSeed;
  bench::GeneratedLoad mLoad;
  std::string mLoadFile;
  std::string mKeyHex;
  std::string mTemplate;
};

void Bench::prepare() {
  fs::create_directories(mWork);
  const Clock::time_point t0 = Clock::now();
  mLoad = bench::generateLoad(mWork.string(), mSeed);
  mTemplate = path("template.sqlite");
  bench::makeTemplateDb(mTemplate);
  bench::makeGapDb(path("gap_2000000.sqlite"), 2'000'000, mSeed);
  bench::makeGapDb(path("gap_200000.sqlite"), 200'000, mSeed);
  bench::makeGapDb(path("gap_20000.sqlite"), 20'000, mSeed);

  mLoadFile = path("load.sql");
  const std::string codeFile = path("code.txt");
  std::ofstream(codeFile) << bench::kAccessCode << "\n";
  runProcess({(mBin / "marvolt-pack").string(), mLoad.mainFile, mLoadFile}, codeFile, log());
  std::ofstream(path("secrets.txt")) << bench::kPassword << "\n" << bench::kAccessCode << "\n";
  mKeyHex = hex(shapeAesKey(QString::fromLatin1(bench::kAccessCode)));
  std::printf(
      "Generated in %.1f s (seed %llu): main file %.1f MB, %llu share price lines, SQL blocks "
      "%.1f MB (largest %.1f MB)\n",
      secondsSince(t0), static_cast<unsigned long long>(mSeed), mLoad.mainBytes / 1e6,
      static_cast<unsigned long long>(mLoad.sharePriceLines), mLoad.blockBytes / 1e6,
      mLoad.largestBlockBytes / 1e6);
  std::fflush(stdout);
}

void Bench::decipher(Figure& f) {
  const std::string ours = path("deciphered_ours.txt");
  const std::string ref = path("deciphered_ref.txt");
  rounds(
      f,
      [&](int) {
        fs::remove(ours);
        return runProcess({mSelf, "--decrypt", bench::kAccessCode, mLoadFile, ours}, {}, log());
      },
      [&](int) {
        fs::remove(ref);
        return runProcess({"openssl", "enc", "-d", "-aes-128-cfb", "-K", mKeyHex, "-iv",
                           std::string(32, '0'), "-nosalt", "-in", mLoadFile, "-out", ref},
                          {}, log());
      });
  if (fs::file_size(ours) != fs::file_size(ref) || fs::file_size(ours) != mLoad.mainBytes)
    std::fprintf(stderr, "warning: the deciphered files differ in size\n");
  fs::remove(ours);
  fs::remove(ref);
}

void Bench::sharePrice(Figure& f) {
  const std::string ours = path("share_ours.sqlite");
  const std::string ref = path("share_ref.sqlite");
  rounds(
      f,
      [&](int) {
        copy(mTemplate, ours);
        return runProcess({mSelf, "--share-price", ours, mLoad.mainFile}, {}, log());
      },
      [&](int) {
        copy(mTemplate, ref);
        return runProcess({"sqlite3", "-bail", ref}, mLoad.shareScript, log());
      });
  checkSameRows("share prices", ours, ref);
}

void Bench::sqlBlocks(Figure& f) {
  const std::string ours = path("blocks_ours.sqlite");
  const std::string ref = path("blocks_ref.sqlite");
  rounds(
      f,
      [&](int) {
        copy(mTemplate, ours);
        return runProcess({mSelf, "--sql-blocks", ours, mLoad.mainFile}, {}, log());
      },
      [&](int) {
        copy(mTemplate, ref);
        return runProcess({"sqlite3", "-bail", ref}, mLoad.blocksScript, log());
      });
  checkSameRows("SQL blocks", ours, ref);
}

// Both sides in this process: the same code on a large and on a small table. Rolled back each
// time, so every round starts from the same table.
void Bench::gapFilling(Figure& f, double& middle) {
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
  const int saved = mRounds;
  mRounds = std::max(mRounds, 7);  // cheap, and short times are noisy
  std::vector<double> mid;
  rounds(
      f,
      [&](int) {
        mid.push_back(fill(medium).seconds);
        return fill(large);
      },
      [&](int) { return fill(small); });
  mRounds = saved;
  middle = median(mid);
}

void Bench::endToEnd(Figure& f, double& peakMb) {
  const fs::path folder = mWork / "Marvolt";
  const std::string db = (folder / "db" / "dbmarvolt.sqlite").string();
  const std::string load = path("load_copy.sql");
  const std::string refDb = path("end_to_end_ref.sqlite");
  const std::string refMain = path("end_to_end_main.txt");
  fs::create_directories(folder / "db");
  std::vector<double> peaks;
  const std::string peakFile = path("peak.txt");
  rounds(
      f,
      [&](int) {
        copy(mTemplate, db);
        copy(mLoadFile, load);  // the load removes its load file
        const ProcessRun run =
            runProcess({mSelf, "--peak", peakFile, (mBin / "marvolt-load").string(),
                        "--marvolt-folder", folder.string(), load},
                       path("secrets.txt"), log());
        double kib = 0;
        std::ifstream(peakFile) >> kib;
        peaks.push_back(kib / 1024);
        return run;
      },
      [&](int) {
        copy(mTemplate, refDb);
        fs::remove(refMain);
        const ProcessRun a =
            runProcess({"openssl", "enc", "-d", "-aes-128-cfb", "-K", mKeyHex, "-iv",
                        std::string(32, '0'), "-nosalt", "-in", mLoadFile, "-out", refMain},
                       {}, log());
        const ProcessRun b = runProcess({"sqlite3", "-bail", refDb}, mLoad.endToEndScript, log());
        return ProcessRun{a.seconds + b.seconds, a.cpu + b.cpu};
      });
  checkSameRows("end to end", db, refDb);
  peakMb = *std::max_element(peaks.begin(), peaks.end());
  fs::remove(refMain);
}

void Bench::run() {
  prepare();
  std::vector<Figure> figures = {
      {"deciphering", 1.05},       {"share price section", 1.0},
      {"eleven SQL blocks", 1.05}, {"gap filling, 2,000,000 vs 20,000 rows", 2.0},
      {"end to end", 1.2},
  };
  decipher(figures[0]);
  sharePrice(figures[1]);
  sqlBlocks(figures[2]);
  double gapMiddle = 0;
  gapFilling(figures[3], gapMiddle);
  double peakMb = 0;
  endToEnd(figures[4], peakMb);

  const double blockMb = mLoad.largestBlockBytes / 1048576.0;
  const double limitMb = 3 * blockMb + 50;
  std::printf("\nWall-clock time, medians; ratio = ours / reference.\n\n");
  std::printf("| figure | ours | reference | ratio | target | met |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool all = true;
  for (const Figure& f : figures) {
    const double o = median(f.ours);
    const double r = median(f.reference);
    const bool met = o / r <= f.target;
    all = all && met;
    std::printf("| %s | %.3f s | %.3f s | %.2f | ≤ %.2f | %s |\n", f.name.c_str(), o, r, o / r,
                f.target, met ? "yes" : "NO");
  }
  const bool memMet = peakMb <= limitMb;
  all = all && memMet;
  std::printf(
      "| peak memory of marvolt-load (largest SQL block %.1f MiB) | %.1f MiB | %.1f MiB (3 × "
      "block + 50) | %.2f | ≤ 1.00 | %s |\n",
      blockMb, peakMb, limitMb, peakMb / limitMb, memMet ? "yes" : "NO");

  std::printf(
      "\nCPU time (user + system), medians: less disturbed by other work on the machine.\n\n");
  std::printf("| figure | ours | reference | ratio |\n|---|---|---|---|\n");
  for (const Figure& f : figures) {
    const double o = median(f.oursCpu);
    const double r = median(f.referenceCpu);
    std::printf("| %s | %.3f s | %.3f s | %.2f |\n", f.name.c_str(), o, r, o / r);
  }
  std::printf("\nRounds: %d (gap filling %d). Gap filling on 200,000 rows: %.3f s.\n", mRounds,
              std::max(mRounds, 7), gapMiddle);
  std::printf(all ? "Every target met.\n" : "Some target missed.\n");
}

int usage() {
  std::fputs("usage: marvolt-bench --bin DIR --work DIR [--rounds N] [--seed N]\n", stderr);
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
    if (args.size() == 4 && args[1] == QStringLiteral("--share-price"))
      return childModules(args.mid(2), true);
    if (args.size() == 3 && args[1] == QStringLiteral("--gap")) return childGap(args.mid(2));
    if (args.size() == 4 && args[1] == QStringLiteral("--sql-blocks"))
      return childModules(args.mid(2), false);

    std::string bin;
    std::string work;
    int rounds = 3;
    std::uint64_t seed = 20250101;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
      const std::string value = args[i + 1].toStdString();
      if (args[i] == QStringLiteral("--bin"))
        bin = value;
      else if (args[i] == QStringLiteral("--work"))
        work = value;
      else if (args[i] == QStringLiteral("--rounds"))
        rounds = std::max(1, std::stoi(value));
      else if (args[i] == QStringLiteral("--seed"))
        seed = std::stoull(value);
      else
        return usage();
    }
    if (bin.empty() || work.empty() || args.size() % 2 == 0) return usage();
    Bench(fs::canonical("/proc/self/exe").string(), fs::absolute(bin), fs::absolute(work), rounds,
          seed)
        .run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marvolt-bench: %s\n", e.what());
    return 1;
  }
}
