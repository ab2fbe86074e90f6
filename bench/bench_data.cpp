/*
 * Generates the benchmark's load from a seed, so that the same seed gives the same bytes. One Rng
 * runs through the fund list and then every SQL block body. The share prices come from
 * forEachSharePrice, which has its own stream, so generateLoad and makeGapDb see identical prices
 * for a seed. Each row goes both into the plain main file and into the CSV or SQL script that the
 * reference tools run, and Out buffers all of these files. makeOldPricesDb and makeGapDb fill
 * share_price in one transaction with the journal off, then build the indexes once all the rows
 * are in.
 */
#include "bench_data.h"

#include "marvolt_schema.h"

#include <QDate>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace bench {

namespace {

// Funds are numbered 1..kFunds, and only the first kKnownFunds are in the template database.
// kTradingDaysPerLoad is 1,000,000 / 1000 = 1000 days per scale step.
constexpr int kFunds = 1000;
constexpr int kKnownFunds = 900;
constexpr std::uint64_t kSharePriceLines = 1'000'000;  // at scale 1
constexpr std::size_t kTradingDaysPerLoad = kSharePriceLines / kFunds;

// splitmix64: tiny, fast, and the same numbers on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : mState(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces next() modulo n, so n must be at least 1; the result lies in 0..n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Keeps the top 53 bits and scales them by 2^-53, which gives a double in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  bool chance(double p) { return unit() < p; }

 private:
  std::uint64_t mState;
};

// Appends to a file through a large buffer.
class Out {
 public:
  // "wb" truncates any existing file at path, and a failed open throws before anything is
  // buffered.
  explicit Out(const std::string& path) : mFile(std::fopen(path.c_str(), "wb")) {
    if (!mFile) throw std::runtime_error("cannot write " + path);
    mBuf.reserve(kFlush + 4096);
  }
  ~Out() { close(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void put(const char* s, std::size_t n) {
    mBuf.append(s, n);
    // mBytes counts everything put, whether flushed or not, so bytes() is the logical size that
    // the block writers stop on while data is still buffered.
    mBytes += n;
    // Smaller puts only accumulate; the buffer goes to the file once it reaches 1 MiB.
    if (mBuf.size() >= kFlush) flush();
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
  template <typename... Args>
  void printf(const char* format, Args... args) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, args...);
    put(line, static_cast<std::size_t>(n));
  }
  std::uint64_t bytes() const { return mBytes; }
  // Flushes and closes only once; later calls, including the destructor's, do nothing. A short
  // write throws from flush.
  void close() {
    if (!mFile) return;
    flush();
    std::fclose(mFile);
    mFile = nullptr;
  }

 private:
  static constexpr std::size_t kFlush = 1 << 20;
  void flush() {
    if (!mBuf.empty() && std::fwrite(mBuf.data(), 1, mBuf.size(), mFile) != mBuf.size())
      throw std::runtime_error("write failed");
    mBuf.clear();
  }
  std::FILE* mFile;
  std::string mBuf;
  std::uint64_t mBytes = 0;
};

// A linear scan of the five kGapFunds numbers, run for every generated price.
bool isGapFund(int fund) {
  for (const std::int64_t f : kGapFunds)
    if (f == fund) return true;
  return false;
}

// Days the exchange is closed besides weekends.
bool isHoliday(const QDate& d) {
  // The same month/day list applies in every year. For example, 1 to 8 January are all skipped, so
  // a year's first trading day is never before the 9th.
  const int m = d.month();
  const int day = d.day();
  return (m == 1 && day <= 8) || (m == 2 && day == 23) || (m == 3 && day == 8) ||
         (m == 5 && (day == 1 || day == 9)) || (m == 6 && day == 12) || (m == 11 && day == 4);
}

QDate day(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

// The trading days from `start` on, as "YYYY-MM-DD".
std::vector<std::string> tradingDays(std::size_t count, QDate start = day(kStartDate)) {
  std::vector<std::string> days;
  for (QDate d = start; days.size() < count; d = d.addDays(1)) {
    // Saturday and Sunday are dayOfWeek 6 and 7, so >= Saturday drops both. start itself is kept
    // only if it is a trading day.
    if (d.dayOfWeek() >= Qt::Saturday || isHoliday(d)) continue;
    days.push_back(d.toString(Qt::ISODate).toStdString());
  }
  return days;
}

// Every share price line of the load in file order (day by day, fund by fund): the day's index,
// the fund, the price. The five gap-filled funds miss single days and short runs of days.
void forEachSharePrice(std::uint64_t seed, const std::vector<std::string>& days,
                       std::uint64_t lines,
                       const std::function<void(std::size_t, int, double)>& row) {
  // A stream derived only from the seed, so the prices do not depend on how much of the caller's
  // Rng the fund list or the blocks used.
  Rng rng(seed * 7919 + 1);
  std::vector<double> price(kFunds + 1);
  std::vector<int> missingRun(kFunds + 1, 0);
  // Every fund starts between 5 and 200.
  for (int f = 1; f <= kFunds; ++f) price[f] = 5.0 + rng.unit() * 195.0;
  std::uint64_t written = 0;
  // Gap funds skip some days, so a day yields fewer than kFunds rows. That is why callers pass
  // more days than lines / kFunds.
  for (std::size_t d = 0; written < lines; ++d) {
    if (d >= days.size()) throw std::logic_error("too few trading days");
    for (int f = 1; f <= kFunds && written < lines; ++f) {
      // A random walk of at most ±1% a day. It runs before the gap check, so a gap fund's price
      // keeps moving on missed days, and the row after a gap differs from the carried price.
      price[f] *= 1.0 + (rng.unit() - 0.5) * 0.02;
      if (isGapFund(f)) {
        // A run starts only when none is active. On 3% of days the fund misses one day; otherwise,
        // on 0.6%, it misses 2 to 6 days (2 + below(5)). The current day is the first one missed.
        if (missingRun[f] == 0) {
          if (rng.chance(0.03))
            missingRun[f] = 1;
          else if (rng.chance(0.006))
            missingRun[f] = 2 + rng.below(5);
        }
        // Counts down: a run of 3 skips this day and the next two, and then the fund is written
        // again.
        if (missingRun[f] > 0) {
          --missingRun[f];
          continue;
        }
      }
      // Rows reach the callback in day order, then fund order. Only emitted rows count towards
      // `lines`.
      row(d, f, price[f]);
      ++written;
    }
  }
}

// Trading days before the start date, newest first, as "YYYY-MM-DD".
std::vector<std::string> daysBefore(std::size_t count) {
  std::vector<std::string> days;
  // Starts the day before kStartDate and walks backwards, so days[0] is the newest day and
  // days.back() the oldest.
  for (QDate d = day(kStartDate).addDays(-1); days.size() < count; d = d.addDays(-1)) {
    if (d.dayOfWeek() >= Qt::Saturday || isHoliday(d)) continue;
    days.push_back(d.toString(Qt::ISODate).toStdString());
  }
  return days;
}

const char* const kSurnames[] = {"Иванов", "Петров",   "Смирнов", "Кузнецов", "Соколов",
                                 "Попов",  "Лебедев",  "Козлов",  "Новиков",  "Морозов",
                                 "Волков", "Алексеев", "Павлов",  "Семенов",  "Голубев"};
const char* const kNames[] = {"Анна",  "Олег",  "Мария", "Дмитрий", "Елена",
                              "Игорь", "Ольга", "Павел", "Наталья", "Сергей"};
const char* const kPatronymics[] = {"Сергеевич", "Викторович", "Ильич",    "Павлович",
                                    "Андреевич", "Олегович",   "Петрович", "Иванович"};
const char* const kCities[] = {"Москва",          "Санкт-Петербург", "Казань",
                               "Новосибирск",     "Екатеринбург",    "Самара",
                               "Нижний Новгород", "Ростов-на-Дону"};
const char* const kLevels[] = {"Стажер", "Консультант", "Старший консультант", "Менеджер",
                               "Директор группы"};
const char* const kServices[] = {"Инвестиционный счет", "Пенсионный план", "Страхование жизни",
                                 "Накопительный план", "Доверительное управление"};
const char* const kOperations[] = {"Взнос", "Снятие", "Дивиденды", "Комиссия", "Перевод"};
const char* const kLines[] = {"Консервативная", "Умеренная", "Агрессивная"};

// N comes from the array type, so each list is sampled uniformly without a separate size constant.
template <typename T, std::size_t N>
const T& pick(Rng& rng, const T (&list)[N]) {
  return list[rng.below(static_cast<int>(N))];
}

std::string person(Rng& rng) {
  return std::string(pick(rng, kSurnames)) + " " + pick(rng, kNames) + " " +
         pick(rng, kPatronymics);
}

std::string dayText(Rng& rng) {
  char s[16];
  // Years 2010 to 2024 and days 1 to 28, so every generated date exists in every month.
  std::snprintf(s, sizeof s, "20%02d-%02d-%02d", 10 + rng.below(15), 1 + rng.below(12),
                1 + rng.below(28));
  return s;
}

// One SQL block's body: statement lines until about `bytes` bytes are written.
using BodyWriter = std::function<void(Out&, Rng&, std::uint64_t bytes)>;

// begin and comment are written before the body, and end after it when set. bytes is the target at
// scale 1; generateLoad multiplies it by scale.
struct BlockSpec {
  const char* begin;
  const char* end;  // nullptr: the next block's begin line ends this one
  const char* comment;
  std::uint64_t bytes;
  BodyWriter body;
};

constexpr std::uint64_t MB = 1'000'000;

std::vector<BlockSpec> blockSpecs() {
  return {
      {"-- Table adv_personal OK", "-- END adv_personal DATA", "-- advisers' personal data", 4 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // Writers check o.bytes() only between statements. A block therefore overshoots its
         // target by up to one statement, or by one inner loop for the nested writers.
         for (int id = 1; o.bytes() < n; ++id)
           o.printf(
               "INSERT OR REPLACE INTO adv_personal VALUES (%d, '%s', '+7 %03d %03d-%02d-%02d', "
               "'adviser%d@example.ru', '%s');\n",
               id, person(r).c_str(), 900 + r.below(99), r.below(1000), r.below(100), r.below(100),
               id, pick(r, kCities));
       }},
      {"-- Table adv_career DATA", nullptr, "-- advisers' careers", 6 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // Each adviser gets 1 to 5 career rows, always the first entries of kLevels in order.
         for (int id = 1; o.bytes() < n; ++id)
           for (int level = 0, levels = 1 + r.below(5); level < levels; ++level)
             o.printf("INSERT OR REPLACE INTO adv_career VALUES (%d, '%s', '%s');\n", id,
                      kLevels[level], dayText(r).c_str());
       }},
      {"-- Table treeview DATA", "-- End adv_career DATA and treeview", "-- the advisers' tree",
       4 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // Node 1 is the root. Each later id takes a parent among 1..id-1, so parents always come
         // before children and no cycle can form.
         o.printf("INSERT OR REPLACE INTO treeview VALUES (1, NULL, 0);\n");
         for (int id = 2; o.bytes() < n; ++id)
           o.printf("INSERT OR REPLACE INTO treeview VALUES (%d, %d, %d);\n", id,
                    1 + r.below(id - 1), 1 + r.below(8));
       }},
      {"-- Table adv_comm_details DATA", "-- End adv_comm_details DATA", "-- commissions", 10 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // Month 0 is 2015-01 and month 13 is 2016-02. Each month lists ids 1 to 5000 until the
         // target is reached.
         for (int month = 0; o.bytes() < n; ++month)
           for (int id = 1; id <= 5000 && o.bytes() < n; ++id)
             o.printf(
                 "INSERT OR REPLACE INTO adv_comm_details VALUES (%d, '%04d-%02d', %d.%02d);\n", id,
                 2015 + month / 12, 1 + month % 12, r.below(200000), r.below(100));
       }},
      {"-- Table adv_money DATA", "-- End adv_money DATA", "-- reserve accounts", 3 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         for (int id = 1; o.bytes() < n; ++id)
           o.printf("INSERT OR REPLACE INTO adv_money VALUES (%d, %d.%02d, '%s');\n", id,
                    r.below(1000000), r.below(100), r.chance(0.9) ? "RUB" : "USD");
       }},
      {"-- Table prod_sell DATA", "-- End prod_sell", "-- services and clients", 10 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         for (int client = 1; o.bytes() < n; ++client)
           o.printf("INSERT OR REPLACE INTO prod_sell VALUES (%d, %d, '%s');\n", 1 + r.below(20000),
                    client, pick(r, kServices));
       }},
      {"-- Table asset_alloc DATA", "-- End Asset Alloc DATA", "-- asset allocation", 10 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // The fund is 1 + (client*7 + k*131) % kFunds; for client 3 and k = 1 that is 1 + 152 =
         // 153. The offsets 0, 131, 262 and 393 all differ mod 1000, so a client never gets the
         // same fund twice.
         for (int client = 1; o.bytes() < n; ++client)
           for (int k = 0, funds = 1 + r.below(4); k < funds; ++k)
             o.printf("INSERT OR REPLACE INTO asset_alloc VALUES (%d, %d, %d.%d);\n", client,
                      1 + (client * 7 + k * 131) % kFunds, 5 + r.below(90), r.below(10));
       }},
      {"-- Table dop_invest DATA", "-- End dop_invest DATA", "-- investment account titles", 8 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         for (int account = 1; o.bytes() < n; ++account)
           o.printf("INSERT OR REPLACE INTO dop_invest VALUES (%d, %d, '%s', '%s');\n", account,
                    1 + r.below(150000), person(r).c_str(), dayText(r).c_str());
       }},
      {"-- Table history_invest DATA", "-- End History Invest DATA", "-- account history", 16 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // These are plain INSERTs, so the DELETE first clears the account ids 1..100000 that this
         // body draws from; running the block again does not double its rows.
         o.printf("DELETE FROM history_invest WHERE account_id BETWEEN 1 AND 100000;\n");
         while (o.bytes() < n)
           o.printf("INSERT INTO history_invest VALUES (%d, '%s', '%s', %d.%02d);\n",
                    1 + r.below(100000), dayText(r).c_str(), pick(r, kOperations), r.below(500000),
                    r.below(100));
       }},
      {"-- Table inherit_invest OK", "-- End Inherit Invest DATA", "-- heirs", 5 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         // As with history_invest, the DELETE covers exactly the 1..100000 account ids that the
         // plain INSERTs use.
         o.printf("DELETE FROM inherit_invest WHERE account_id BETWEEN 1 AND 100000;\n");
         while (o.bytes() < n)
           o.printf("INSERT INTO inherit_invest VALUES (%d, '%s', %d.%d);\n", 1 + r.below(100000),
                    person(r).c_str(), 1 + r.below(99), r.below(10));
       }},
      {"-- Table rating OK", "-- End rating DATA", "-- the advisers' rating", 4 * MB,
       [](Out& o, Rng& r, std::uint64_t n) {
         for (int id = 1; o.bytes() < n; ++id)
           o.printf("INSERT OR REPLACE INTO rating VALUES (%d, %d, %d.%03d);\n", id,
                    1 + r.below(50000), r.below(100), r.below(1000));
       }},
  };
}

std::string readWhole(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  std::string s;
  char buf[1 << 16];
  // Reads in 64 KiB chunks until fread returns 0. A read error ends the loop just as end of file
  // does.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Appends a whole file.
void append(Out& out, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.put(buf, n);
  std::fclose(f);
}

// The share price section for the sqlite3 shell, in a transaction left open.
void sharePriceSection(Out& out, const GeneratedLoad& g, const std::string& csv) {
  // Stored dates carry ' 00:00:00', which sorts after the bare start date, so the DELETE also
  // removes the start day's own rows. BEGIN stays open: shareScript commits after the gap filling,
  // and the end-to-end script commits right after the import.
  out.printf("BEGIN;\nDELETE FROM share_price WHERE date >= '%s';\n", g.startDate.c_str());
  // .import is a sqlite3 shell command, so this text works only when it is fed to that shell.
  out.printf(".import --csv %s share_price\n", csv.c_str());
}

}  // namespace

// The funds CTE repeats kGapFunds' five numbers; changing one list without the other fills the
// wrong funds. Fund k's walk starts 7*k days before startDate (35 days for fund 43) and stops the
// day before the newest stored date. A filled row's date is the bare day, which sets it apart from
// loaded rows. Days before a fund's first price in the window get no row, because carried is NULL
// there.
std::string gapFillSql(const std::string& startDate) {
  // Per fund, from its search start (a week further back per fund) to the newest day: every
  // weekday without a row after the first price found gets the last price before it.
  return std::string(R"sql(
INSERT INTO share_price (date, share_price, fund_number)
WITH RECURSIVE
  newest(day) AS (SELECT substr(max(date), 1, 10) FROM share_price),
  funds(k, fund) AS (VALUES (1, 34), (2, 35), (3, 36), (4, 42), (5, 43)),
  walk(fund, first, day) AS (
    SELECT fund, date(')sql") +
         startDate + R"sql(', printf('-%d days', 7 * k)), date(')sql" + startDate +
         R"sql(', printf('-%d days', 7 * k)) FROM funds
    UNION ALL
    SELECT fund, first, date(walk.day, '+1 day') FROM walk, newest WHERE date(walk.day, '+1 day') < newest.day)
SELECT day, (SELECT share_price FROM share_price
             WHERE fund_number = walk.fund AND date >= walk.first AND date < walk.day
             ORDER BY date DESC LIMIT 1) AS carried, fund
FROM walk
WHERE strftime('%w', day) NOT IN ('0', '6')
  AND NOT EXISTS (SELECT 1 FROM share_price WHERE fund_number = walk.fund
                  AND date >= walk.day AND date < date(walk.day, '+1 day'))
  AND carried IS NOT NULL;
)sql";
}

GeneratedLoad generateLoad(const std::string& dir, std::uint64_t seed, int scale) {
  GeneratedLoad g;
  g.mainFile = dir + "/main.txt";
  g.sharePriceCsv = dir + "/share_price.csv";
  g.shareScript = dir + "/share_price.sql";
  g.blocksScript = dir + "/blocks.sql";
  g.fundsScript = dir + "/funds.sql";

  // A larger load reaches further back: the same funds, the days up to the same last day. (With
  // ten times the funds instead, every day's rows would go to ten times as many places in the
  // (fund_number, date) index.)
  const std::vector<std::string> before = daysBefore(kTradingDaysPerLoad * (scale - 1) + 1);
  const QDate start = scale == 1 ? day(kStartDate) : day(before.back().c_str()).addDays(1);
  // The 100 spare days cover the rows that gap funds skip; forEachSharePrice throws if the days
  // run out.
  const std::vector<std::string> days = tradingDays(kTradingDaysPerLoad * scale + 100, start);
  g.startDate = start.toString(Qt::ISODate).toStdString();

  // The fund list uses this Rng first and then every block body in turn, so reordering any of them
  // changes all later bytes.
  Rng rng(seed);
  Out main(g.mainFile);
  main.printf("Dravik Holding: файл загрузки, код %s\n", kAccessCode);
  main.printf("Adviser pass: %s\n", kPassword);
  main.printf("Данные с %s\n", g.startDate.c_str());

  {
    // For the reference the fund list is SQL: the funds Marvolt does not know yet are added.
    Out funds(g.fundsScript);
    funds.printf("BEGIN;\n");
    main.printf("-- fund_lookup DATA\n");
    // Each fund gets the same drawn surname and line in both files. INSERT OR IGNORE keeps funds
    // already present (1..900 in the template database), so only 901..1000 are added.
    for (int f = 1; f <= kFunds; ++f) {
      const char* surname = pick(rng, kSurnames);
      const char* line = pick(rng, kLines);
      main.printf("%d;;Фонд %s %d;;%s\n", f, surname, f, line);
      funds.printf(
          "INSERT OR IGNORE INTO fund_look_up (fund_number, fund_name, line, p_schedule, company) "
          "VALUES (%d, 'Фонд %s %d', '%s', 'yearly', 'N/A');\n",
          f, surname, f, line);
    }
    main.printf("-- END fund_lookup DATA\n");
    funds.printf("COMMIT;\n");
  }

  {
    Out csv(g.sharePriceCsv);
    main.printf("-- share_price DATA\n");
    std::uint64_t id = 0;
    forEachSharePrice(
        seed, days, kSharePriceLines * scale, [&](std::size_t d, int fund, double price) {
          main.printf("%s;;%.4f;;%d\n", days[d].c_str(), price, fund);
          csv.printf("%llu,%s 00:00:00,%.4f,%d\n", static_cast<unsigned long long>(++id),
                     days[d].c_str(), price, fund);
        });
    // The last id is the number of rows emitted, which is kSharePriceLines * scale.
    g.sharePriceLines = id;
    main.printf("-- END share_price DATA\n");
  }
  {
    Out share(g.shareScript);
    sharePriceSection(share, g, g.sharePriceCsv);
    // The gap filling runs inside the transaction that sharePriceSection opened, after the import,
    // and one COMMIT covers both.
    share.put(gapFillSql(g.startDate));
    share.printf("COMMIT;\n");
  }

  {
    Out blocks(g.blocksScript);
    const std::vector<BlockSpec> specs = blockSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const BlockSpec& s = specs[i];
      main.printf("%s\n%s\n", s.begin, s.comment);
      // The body goes both into the main file and into blocks.sql, so it is written once to this
      // temporary file and then read back whole.
      const std::string bodyPath = dir + "/block.tmp";
      {
        Out body(bodyPath);
        s.body(body, rng, s.bytes * static_cast<std::uint64_t>(scale));
      }
      std::string body = readWhole(bodyPath);
      std::remove(bodyPath.c_str());
      main.put(body);
      if (s.end) main.printf("%s\n", s.end);
      // The module joins the lines without a line end after the last.
      body.pop_back();
      // blockBytes and largestBlockBytes count the body without its last line end; the line end
      // written before COMMIT puts it back in blocks.sql.
      g.blockBytes += body.size();
      if (body.size() > g.largestBlockBytes) g.largestBlockBytes = body.size();
      // Each block gets its own transaction in blocks.sql.
      blocks.printf("BEGIN;\n");
      blocks.put(body);
      blocks.printf("\nCOMMIT;\n");
    }
  }
  main.close();
  // Read after close. bytes() counts every put, so it equals the file's size.
  g.mainBytes = main.bytes();
  return g;
}

std::string writeEndToEndScript(const GeneratedLoad& g, std::uint64_t rowsBefore) {
  // Takes the folder from the last '/', so the scripts go beside the main file.
  const std::string dir = g.mainFile.substr(0, g.mainFile.rfind('/'));
  const std::string suffix = rowsBefore ? "_after_" + std::to_string(rowsBefore) : "";
  std::string csvPath = g.sharePriceCsv;
  if (rowsBefore) {
    // The ids go on after the rows already there, as our side's inserts do.
    csvPath = dir + "/share_price" + suffix + ".csv";
    std::FILE* in = std::fopen(g.sharePriceCsv.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + g.sharePriceCsv);
    Out csv(csvPath);
    char line[256];
    // Splits each CSV line into its leading id and the rest (comma, date, price, fund, newline),
    // then writes it again with the id shifted. With rowsBefore = 5,000,000 the first row becomes
    // id 5,000,001.
    while (std::fgets(line, sizeof line, in)) {
      char* rest = nullptr;
      const unsigned long long id = std::strtoull(line, &rest, 10);
      csv.printf("%llu%s", id + rowsBefore, rest);
    }
    std::fclose(in);
  }
  const std::string path = dir + "/end_to_end" + suffix + ".sql";
  Out all(path);
  // The funds script brings its own BEGIN/COMMIT, the share section is closed here without gap
  // filling, and blocks.sql wraps each block. The script therefore runs as separate transactions,
  // in this order.
  append(all, g.fundsScript);
  sharePriceSection(all, g, csvPath);
  all.printf("COMMIT;\n");
  append(all, g.blocksScript);
  return path;
}

namespace {

void addKnownFunds(SQLite::Database& db) {
  // All 900 inserts run in one transaction, with one prepared statement that is reset after each
  // exec.
  SQLite::Transaction t(db);
  SQLite::Statement insert(db,
                           "INSERT INTO fund_look_up (fund_number, fund_name, line, p_schedule, "
                           "company) VALUES (?, ?, ?, 'yearly', 'N/A')");
  for (int f = 1; f <= kKnownFunds; ++f) {
    insert.bind(1, f);
    insert.bind(2, "Фонд " + std::to_string(f));
    // Funds cycle through the three lines by number: fund 3 gets the first and fund 4 the second.
    insert.bind(3, kLines[f % 3]);
    insert.exec();
    insert.reset();
  }
  t.commit();
}

}  // namespace

void makeTemplateDb(const std::string& path) {
  // Any old file is removed first, so the schema is applied to an empty database.
  std::remove(path.c_str());
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(kMarvoltSchema);
  addKnownFunds(db);
}

void makeOldPricesDb(const std::string& path, std::uint64_t rows, bool dateIndex,
                     std::uint64_t seed) {
  std::remove(path.c_str());
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(kMarvoltSchema);
  addKnownFunds(db);
  // The indexes after the rows: much quicker to build. The journal is only off while building.
  db.exec(
      "DROP INDEX share_price_fund_date; DROP INDEX share_price_date;"
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  // For 5,000,000 rows this gives 5001 days. The oldest 5000 are filled with 1000 rows each, and
  // the newest day before the start date stays empty.
  const std::vector<std::string> days = daysBefore(rows / kFunds + 1);
  SQLite::Transaction t(db);
  SQLite::Statement insert(
      db, "INSERT INTO share_price (date, share_price, fund_number) VALUES (?, ?, ?)");
  // These prices are independent draws between 5 and 200, not a walk. The nonzero XOR makes the
  // seed differ from the one generateLoad uses.
  Rng rng(seed ^ 0x5eed);
  std::uint64_t written = 0;
  // Oldest day first, as the loads of the years before would have added them.
  for (std::size_t d = days.size(); d-- > 0 && written < rows;)
    for (int f = 1; f <= kFunds && written < rows; ++f, ++written) {
      // The midnight suffix matches the loaded rows. All these days come before the start date, so
      // the load's DELETE never matches them.
      insert.bind(1, days[d] + " 00:00:00");
      insert.bind(2, 5.0 + rng.unit() * 195.0);
      insert.bind(3, f);
      insert.exec();
      insert.reset();
    }
  t.commit();
  // The index is built once, over all rows, after the commit.
  db.exec("CREATE INDEX share_price_fund_date ON share_price (fund_number, date)");
  if (dateIndex) db.exec("CREATE INDEX share_price_date ON share_price (date)");
}

void makeGapDb(const std::string& path, std::uint64_t rows, std::uint64_t seed) {
  // The same days and the same seed as the scale-1 load, so the gap-fund rows below equal the
  // load's exactly.
  const std::vector<std::string> days = tradingDays(kTradingDaysPerLoad + 100);
  struct Row {
    std::size_t day;
    int fund;
    double price;
  };
  std::vector<Row> gapRows;
  std::size_t lastDay = 0;
  // Only the five gap funds' rows are kept. lastDay ends as the index of the last day with any
  // row.
  forEachSharePrice(seed, days, kSharePriceLines, [&](std::size_t d, int fund, double price) {
    if (isGapFund(fund)) gapRows.push_back({d, fund, price});
    lastDay = d;
  });
  // A ceiling of (rows - gap rows) / days. With 200,000 rows, 4,700 gap rows and lastDay 999 this
  // is (195,300 + 999) / 1000 = 196 other rows a day.
  const std::uint64_t perDayOthers =
      (rows - gapRows.size() + lastDay) / (lastDay + 1);  // other funds' rows a day

  std::remove(path.c_str());
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(kMarvoltSchema);
  // The indexes after the rows: much quicker to build.
  db.exec(
      "DROP INDEX share_price_fund_date; DROP INDEX share_price_date;"
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  SQLite::Transaction t(db);
  SQLite::Statement insert(
      db, "INSERT INTO share_price (date, share_price, fund_number) VALUES (?, ?, ?)");
  // Mixing rows into the seed gives each table size its own filler prices.
  Rng rng(seed ^ rows);
  std::uint64_t written = 0;
  std::size_t g = 0;
  const auto put = [&](std::size_t d, int fund, double price) {
    insert.bind(1, days[d] + " 00:00:00");
    insert.bind(2, price);
    insert.bind(3, fund);
    insert.exec();
    insert.reset();
    ++written;
  };
  for (std::size_t d = 0; d <= lastDay; ++d) {
    // The filler is capped so that the gap rows still to come always fit. The total is exactly
    // `rows` whenever rows is at least the number of gap rows. Filler funds start at 2001, outside
    // 1..kFunds, so none is a gap fund.
    for (std::uint64_t k = 0; k < perDayOthers && written + (gapRows.size() - g) < rows; ++k)
      put(d, 2001 + static_cast<int>(k), 5.0 + rng.unit() * 195.0);
    // gapRows is in day order, because forEachSharePrice emits day by day, so the single cursor g
    // advances along with d.
    for (; g < gapRows.size() && gapRows[g].day == d; ++g)
      put(d, gapRows[g].fund, gapRows[g].price);
  }
  t.commit();
  // Both indexes are rebuilt after the rows, as the schema defines them.
  db.exec(
      "CREATE INDEX share_price_fund_date ON share_price (fund_number, date);"
      "CREATE INDEX share_price_date ON share_price (date);");
}

}  // namespace bench
