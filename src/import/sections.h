#pragma once

#include "import/section_reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

// The thirteen sections of the main file as the import reads them: their markers, their modules'
// texts, and how each kind of section is walked. The import runs the rows in order, by their kind.
// The load writes what a walk hands it; the check of a load file only counts it. One reading for
// both, so that a file the check passes is read by the load the same way.
namespace sections {

// In the order of the import.
enum Index {
  kFundList,
  kSharePrice,
  kAdvPersonal,
  kAdvCareer,
  kAdvTreeview,
  kAdvCommDetails,
  kAdvMoney,
  kProdSell,
  kAssetAlloc,
  kDopInvest,
  kHistoryInvest,
  kInheritInvest,
  kRating,
  kCount,
};

// How a section is read and stored: the fund list and the share prices each have a module of
// their own, every SQL block is run by one routine.
enum class Kind { FundList, SharePrices, SqlBlock };

// What tells one module from another in its messages.
struct Module {
  QStringView section;      // the section's name in failure texts
  QStringView success;      // the success message
  QStringView errorPrefix;  // for database errors that have no message of their own
};

// A row of the table. Its place in the import gives its step in the status texts and its progress
// (stepLabel, progressAfter), so that a row added or moved needs nothing else written.
struct Section {
  Index index;  // its row, stated so that the compiler holds the table to the enum's order
  Kind kind;
  const char* begin;  // found anywhere in a line and in any letter case
  const char* end;
  Module module;
};

extern const Section kAll[kCount];

// The status texts count every module but the last, which comes as "12+/12" after the twelfth.
inline constexpr int kCountedSteps = kCount - 1;

// bar_percent once the module of row `index` has stored its section: an equal share per counted
// step, and 100 for the last.
constexpr double progressAfter(int index) {
  return index < kCountedSteps ? (index + 1) * 100.0 / kCountedSteps : 100;
}
// bar_percent while it runs: where the one before it ended.
constexpr double progressBefore(int index) { return index == 0 ? 0 : progressAfter(index - 1); }
// Its place in the status text: "3/12", and "12+/12" for the last.
QString stepLabel(int index);
// The status text before its module runs: "3/12 Загружается модуль \"...\"."
QString announcement(int index);

// The thirteen begin markers, in the table's order.
std::vector<QByteArrayView> beginMarkers();

// The lines of a section's markers as a walk meets them; 0 while not met.
struct Marks {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The message for an error that is neither the database's nor the file's.
QString internalError(QStringView section, const std::exception& e);

// A data line of the fund list.
struct Fund {
  std::int64_t number;
  QByteArrayView name;  // UTF-8 bytes of the line, valid during the call
  QByteArrayView line;
};
// Reads the fund list section and hands each data line, parsed, to `fund`. A missing marker or a
// bad line ends it with a ModuleFailure in the load's words.
void walkFundList(SectionReader& reader, const std::function<void(const Fund&)>& fund,
                  Marks* marks = nullptr);

// A data line of the share prices.
struct Price {
  QByteArrayView day;  // the date field as written, without white space around it
  double price;
  std::int64_t fundNumber;
};
// Reads the share price section: `opened` runs once it is known to have data lines (or an end
// marker of its own), before the first of them; then `price` for each. Returns false when the
// begin-marker line holds the end marker as well: then there is nothing to delete or fill.
bool walkSharePrices(SectionReader& reader, const std::function<void()>& opened,
                     const std::function<void(const Price&)>& price, Marks* marks = nullptr);

// The SQL text of a block, as one batch.
struct SqlBody {
  QByteArray text;             // body lines joined by "\n"
  std::int64_t firstLine = 0;  // the main-file line of the text's first line
};
SqlBody readSqlBlock(SectionReader& reader, const Section& section, Marks* marks = nullptr);

}  // namespace sections
