#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The benchmark's load: a believable main file and, beside it, the same rows and SQL text in the
// shapes the reference tools take (CSV for the sqlite3 shell's .import, plain SQL scripts).
namespace bench {

inline constexpr const char* kAccessCode = "K7Q4ZX";
inline constexpr const char* kPassword = "bench-pass-2025";
inline constexpr const char* kStartDate = "2021-01-04";  // of the load at scale 1
inline constexpr std::int64_t kGapFunds[] = {34, 35, 36, 42, 43};

struct GeneratedLoad {
  std::string mainFile;       // the plain main file
  std::string sharePriceCsv;  // id,date,price,fund rows for .import
  std::string shareScript;    // the share price section for the sqlite3 shell (uses the CSV),
                              // with the gap filling in SQL
  std::string blocksScript;   // the eleven SQL blocks, one BEGIN/COMMIT each
  std::string fundsScript;    // the fund list's new funds
  std::string startDate;      // the load's, "YYYY-MM-DD"
  std::uint64_t mainBytes = 0;
  std::uint64_t sharePriceLines = 0;
  std::uint64_t largestBlockBytes = 0;
  std::uint64_t blockBytes = 0;
};

// Writes the load into `dir` (paths in the result). Same seed, same bytes. `scale` multiplies the
// share price lines (more days, from an earlier start date) and the SQL blocks (scale 1: a 105 MB
// main file).
GeneratedLoad generateLoad(const std::string& dir, std::uint64_t seed, int scale);

// The whole load for the sqlite3 shell: the fund list, the share prices (without gap filling), the
// blocks, into a database whose share_price holds `rowsBefore` rows. Returns the script's path.
std::string writeEndToEndScript(const GeneratedLoad& g, std::uint64_t rowsBefore);

// A database with the schema and the funds that Marvolt already knows (the first nine hundred).
void makeTemplateDb(const std::string& path);

// The template database with `rows` share prices dated before the load's start date, indexed on
// (fund_number, date) and, with `dateIndex`, on date as well.
void makeOldPricesDb(const std::string& path, std::uint64_t rows, bool dateIndex,
                     std::uint64_t seed);

// A share_price table of `rows` rows: the five gap-filled funds' prices exactly as in the load, the
// rest other funds' rows over the same days.
void makeGapDb(const std::string& path, std::uint64_t rows, std::uint64_t seed);

// The gap filling written in SQL, for the reference side.
std::string gapFillSql(const std::string& startDate);

}  // namespace bench
