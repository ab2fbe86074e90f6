#include "import/sql_compile_check.h"

#include "import/block_sandbox.h"
#include "task/task.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Past a "/* ... */" comment that starts at `p` (to the end when it is not closed).
const char* pastBlockComment(const char* p, const char* end) {
  constexpr std::string_view kClose = "*/";
  const char* close = std::search(p + 2, end, kClose.begin(), kClose.end());
  return close == end ? end : close + 2;
}

// Past the white space and comments before a statement: where it starts, for its line number.
const char* skipSpaceAndComments(const char* p, const char* end) {
  for (;;) {
    while (p < end && isSpace(*p)) ++p;
    if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
      p = std::find(p, end, '\n');
    } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      p = pastBlockComment(p, end);
    } else {
      return p;
    }
  }
}

// The next ";" at or after `p` that stands outside strings, quoted names and comments.
const char* nextSemicolon(const char* p, const char* end) {
  while (p < end) {
    const char c = *p;
    if (c == ';') return p;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A doubled quote inside is the quote itself: it closes and reopens, with the same result.
      const char close = c == '[' ? ']' : c;
      p = std::find(p + 1, end, close);
      if (p < end) ++p;
    } else if (c == '-' && end - p >= 2 && p[1] == '-') {
      p = std::find(p, end, '\n');
    } else if (c == '/' && end - p >= 2 && p[1] == '*') {
      p = pastBlockComment(p, end);
    } else {
      ++p;
    }
  }
  return end;
}

// The end of the statement that starts at `p`: the first ";" after which the text is a whole
// statement to SQLite (a trigger's body holds semicolons of its own).
const char* statementEnd(const char* p, const char* end) {
  std::string text;
  for (const char* semicolon = p; (semicolon = nextSemicolon(semicolon, end)) != end;) {
    ++semicolon;
    text.assign(p, semicolon);
    if (sqlite3_complete(text.c_str())) return semicolon;
  }
  return end;
}

// Failures that the text alone decides, whatever the schema: the parser's own, and everything
// that is not a plain SQL error (the sandbox's refusal among them).
bool decidedWithoutSchema(int code, const char* message) {
  if (code != SQLITE_ERROR) return true;
  const std::string_view m(message);
  return m.find("syntax error") != m.npos || m == "incomplete input" ||
         m.starts_with("unrecognized token") || m == "parser stack overflow";
}

struct Created {
  const char* type;
  QByteArray name;
};

}  // namespace

StatementCheck::StatementCheck(SQLite::Database& db, bool schemaKnown, Task& task)
    : mDb(db), mSchemaKnown(schemaKnown), mTask(task) {}

// A CREATE that compiled is a no-op when its object is there already (IF NOT EXISTS).
bool StatementCheck::createsAnew(const char* type, const QByteArray& name) {
  SQLite::Statement query(
      mDb, "SELECT 1 FROM main.sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE");
  query.bind(1, type);
  query.bind(2, name.constData(), static_cast<int>(name.size()));
  return !query.executeStep();
}

namespace {

// What an authorizer action does to the schema: the type of the named object it makes ("table",
// "index", "view", "trigger"); null for any other action, with `changes` set when that one
// changes the schema all the same.
const char* newObjectType(int action, bool& changes) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VTABLE:
      return "table";
    case SQLITE_CREATE_INDEX:
      return "index";
    case SQLITE_CREATE_VIEW:
      return "view";
    case SQLITE_CREATE_TRIGGER:
      return "trigger";
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ANALYZE:  // may create SQLite's statistics tables
      changes = true;
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

StatementCheck::Outcome StatementCheck::check(const sections::SqlBody& body,
                                              const sections::Module& module) {
  Outcome out;
  // What the statement being compiled would do to the schema.
  std::vector<Created> created;
  bool changes = false;
  const BlockSandbox::Watcher watcher = [&](int action, const char* first, const char*,
                                            const char* database) {
    // Its ANALYZE, when it runs one, may create SQLite's statistics tables.
    if (action == SQLITE_PRAGMA && first != nullptr && sqlite3_stricmp(first, "optimize") == 0)
      changes = true;
    const char* type = newObjectType(action, changes);
    if (type == nullptr) return;
    const bool temp = database != nullptr && sqlite3_stricmp(database, "temp") == 0;
    // This connection's temporary schema stays empty: a temporary object is always new.
    if (temp || first == nullptr)
      changes = true;
    else
      created.push_back({type, QByteArray(first)});
  };
  // Some PRAGMAs act as they are compiled: the connection's settings come back after each block,
  // as in the load, once the transaction is over.
  BlockSettings settings(mDb);
  // Inside a transaction, as in the load: foreign_keys then changes nothing, and temp_store only
  // while the temporary database is closed, here as there. Rolled back: nothing was written.
  SQLite::Transaction transaction(mDb);
  settings.read();
  BlockSandbox sandbox(mDb, &watcher);
  sqlite3* handle = mDb.getHandle();

  const char* const text = body.text.constData();  // no NUL inside: the reader refuses those
  const char* const end = text + body.text.size();
  const char* at = text;
  const char* counted = text;  // line numbers are counted as far as here
  std::int64_t line = body.firstLine;
  for (;;) {
    mTask.YieldPoint();
    at = skipSpaceAndComments(at, end);
    if (at == end) break;
    created.clear();
    changes = false;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // -1: up to the text's closing NUL; SQLite reads only the statement at `at`.
    const int rc = sqlite3_prepare_v3(handle, at, -1, 0, &statement, &tail);
    sqlite3_finalize(statement);  // never stepped
    if (rc == SQLITE_OK) {
      if (statement != nullptr) {
        ++out.statements;
        const std::vector<Created> made = std::move(created);
        for (const Created& c : made) changes = changes || createsAnew(c.type, c.name);
        if (changes) mSchemaChanged = true;
      }
      at = tail;
      continue;
    }
    line += std::count(counted, at, '\n');
    counted = at;
    const CheckNote note{
        line, databaseError(module.errorPrefix.toString(), SQLite::Exception(handle, rc))};
    ++out.statements;
    if (decidedWithoutSchema(rc, sqlite3_errmsg(handle)) || (mSchemaKnown && !mSchemaChanged)) {
      out.failure = note;
      return out;
    }
    ++out.undecided;
    if (!out.firstUndecided) out.firstUndecided = note;
    at = statementEnd(at, end);
  }
  return out;
}
