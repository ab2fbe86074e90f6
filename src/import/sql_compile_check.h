#pragma once

#include "import/sections.h"

#include <QString>

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>

class Task;

// Something the check of a load file found, at a line of the main file.
struct CheckNote {
  std::int64_t line = 0;  // 0 when no line can be named
  QString message;        // in the load's own words
};

// Compiles the SQL blocks' statements one by one, as the load's batch prepares them, inside the
// load's sandbox, and never runs one: nothing is written. A statement that fails to compile here
// fails in the load too, unless an earlier statement of the load would have changed the schema
// by then (a CREATE, DROP or ALTER that is not a no-op): then a failure that depends on the
// schema is left undecided rather than reported. So the check may miss a fault but never refuses
// what the load would accept.
class StatementCheck {
 public:
  // `db`: the Marvolt database, opened read-only, when `schemaKnown`; otherwise an empty database,
  // against which only what needs no schema (the syntax, the sandbox's refusals) is decided.
  StatementCheck(SQLite::Database& db, bool schemaKnown, Task& task);

  struct Outcome {
    std::int64_t statements = 0;  // compiled or left undecided, up to the first failure
    std::int64_t undecided = 0;
    std::optional<CheckNote> firstUndecided;
    std::optional<CheckNote> failure;  // the statement on which the load would stop
  };
  // The blocks of one load are checked in the load's order, on the same object.
  Outcome check(const sections::SqlBody& body, const sections::Module& module);

 private:
  bool createsAnew(const char* type, const QByteArray& name);

  SQLite::Database& mDb;
  bool mSchemaKnown;
  Task& mTask;
  bool mSchemaChanged = false;  // by an earlier statement of the load
};
