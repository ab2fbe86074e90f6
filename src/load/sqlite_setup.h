#pragma once

// Process-wide SQLite settings, made once before the first connection: SQLite's own memory
// statistics are switched off (nothing here reads them, and keeping them takes a lock around
// every allocation, a few per cent of a large SQL block's time). Harmless when called late.
void prepareSqlite();
