#include "import/block_sandbox.h"
#include "import/importer.h"
#include "import/sections.h"

#include "task/invariant.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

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

bool Importer::runSqlBlock(bool (Importer::*module)()) {
  // The table says which section is this module's.
  const auto* section = std::find_if(std::begin(sections::kAll), std::end(sections::kAll),
                                     [module](const auto& s) { return s.run == module; });
  if (!invariant(section != std::end(sections::kAll), "an SQL block module has its section"))
    throw std::logic_error("no section for this module");
  // Outlives the module's transaction: temp_store can be set back only after it.
  BlockSettings settings(mDb);
  return runModule(section->module, [this, section, &settings](SectionReader& reader) {
    const sections::SqlBody body = sections::readSqlBlock(reader, *section);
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

bool Importer::m_adv_personal() { return runSqlBlock(&Importer::m_adv_personal); }
bool Importer::m_adv_career() { return runSqlBlock(&Importer::m_adv_career); }
bool Importer::m_adv_treeview() { return runSqlBlock(&Importer::m_adv_treeview); }
bool Importer::m_adv_comm_details() { return runSqlBlock(&Importer::m_adv_comm_details); }
bool Importer::m_adv_money() { return runSqlBlock(&Importer::m_adv_money); }
bool Importer::m_prod_sell() { return runSqlBlock(&Importer::m_prod_sell); }
bool Importer::m_asset_alloc() { return runSqlBlock(&Importer::m_asset_alloc); }
bool Importer::m_dop_invest() { return runSqlBlock(&Importer::m_dop_invest); }
bool Importer::m_history_invest() { return runSqlBlock(&Importer::m_history_invest); }
bool Importer::m_inherit_invest() { return runSqlBlock(&Importer::m_inherit_invest); }
bool Importer::m_rating() { return runSqlBlock(&Importer::m_rating); }
