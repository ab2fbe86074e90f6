#include "import/importer.h"

// Placeholder until the modules land.
Importer::Importer(LoadState& state, SQLite::Database& dbmarvolt, Task& task_down)
    : mState(state), mDb(dbmarvolt), mTask(task_down) {}

void Importer::m_main_dwn_proc() {}
