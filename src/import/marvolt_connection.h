#pragma once

#include <SQLiteCpp/Database.h>

// Settings that every connection of ours to a Marvolt database keeps from its opening to its
// close, so that nothing the company's SQL leaves in the schema (a trigger, a view) can reach
// further later, when it fires outside a block's sandbox: SQLite's defensive mode (no writes to
// the schema table, shadow tables or raw pages), an untrusted schema (functions with side
// effects never run from a trigger, view or index), and no extensions or tokenizers by pointer.
// Called right after the connection is opened, before any statement of ours.
void secureConnection(SQLite::Database& db);
