#include "import/block_sandbox.h"
#include "import/importer.h"
#include "import/sections.h"

#include <QByteArray>

#include <sqlite3.h>

namespace sections {

SqlBody readSqlBlock(SectionReader& reader, const Section& section, Marks* marks) {
  const QByteArrayView end(section.end);
  reader.seek(QByteArrayView(section.begin));
  if (marks) marks->begin = reader.lineNumber();
  // The line after the begin marker is never executed; it can only close the section. Each line
  // is tested for the end marker once.
  SqlBody body;
  const bool closed = containsMarker(reader.next(end), end);
  while (!closed) {
    const QByteArrayView line = reader.next(end);
    if (containsMarker(line, end)) break;
    reader.requireUtf8(line);
    // SQLite would take a NUL byte for the end of the text and quietly drop the rest.
    if (line.contains('\0')) reader.failLine(QStringLiteral("недопустимый нулевой символ"));
    // Empty lines before the first statement line are dropped.
    if (body.text.isEmpty()) {
      if (line.isEmpty()) continue;
      body.firstLine = reader.lineNumber();
    } else {
      body.text.append('\n');
    }
    body.text.append(line);
  }
  if (marks) marks->end = reader.lineNumber();
  return body;
}

}  // namespace sections

bool Importer::runSqlBlock(const sections::Section& section) {
  // Outlives the module's transaction: temp_store can be set back only after it.
  BlockSettings settings(mDb);
  return runModule(section, [this, &section, &settings](SectionReader& reader) {
    const sections::SqlBody body = sections::readSqlBlock(reader, section);
    mCurrent.sqlLine = body.firstLine;
    settings.read();
    {
      BlockSandbox sandbox(mDb);
      const sqlite3_int64 before = sqlite3_total_changes64(mDb.getHandle());
      mDb.exec(body.text.constData());
      mCurrent.changed = sqlite3_total_changes64(mDb.getHandle()) - before;
    }
    // Before the commit, which waits for other programs as the program's own busy timeout says.
    settings.restore();
  });
}

bool Importer::m_adv_personal() { return runStep(sections::kAdvPersonal); }
bool Importer::m_adv_career() { return runStep(sections::kAdvCareer); }
bool Importer::m_adv_treeview() { return runStep(sections::kAdvTreeview); }
bool Importer::m_adv_comm_details() { return runStep(sections::kAdvCommDetails); }
bool Importer::m_adv_money() { return runStep(sections::kAdvMoney); }
bool Importer::m_prod_sell() { return runStep(sections::kProdSell); }
bool Importer::m_asset_alloc() { return runStep(sections::kAssetAlloc); }
bool Importer::m_dop_invest() { return runStep(sections::kDopInvest); }
bool Importer::m_history_invest() { return runStep(sections::kHistoryInvest); }
bool Importer::m_inherit_invest() { return runStep(sections::kInheritInvest); }
bool Importer::m_rating() { return runStep(sections::kRating); }
