#pragma once

#include "import/import_record.h"
#include "import/restore_points.h"
#include "load/dialogs.h"
#include "load/load_state.h"
#include "load/status_view.h"
#include "task/task.h"

#include <QString>

#include <SQLiteCpp/Database.h>

// A load's restore point: its room is asked about at the load start, on the main thread, where the
// user can be asked; the copy is taken at the run's start, on the task's thread, before the first
// module writes.
namespace restore_point_step {

// The load start's step, once the database is connected (`dbFile`): true when the load goes on.
// Without room for a copy the user is asked whether to load without one (the answer "no", the
// default, ends the load start with the space needed told); `take` says whether the run takes
// one. `wanted` false (marvolt-load's --no-restore-point) takes none and asks nothing.
bool roomChecked(Dialogs& dialogs, StatusView& view, const QString& dbFile, bool wanted, bool& take,
                 QString& told);

// The run's first step: the copy of the load's connection `db`, its name kept in `record`. A stop
// asked meanwhile ends the run as a stop; a failure ends it with its text; either way nothing is
// written and no partial copy stays.
void takeForRun(LoadState& state, SQLite::Database& db, Task& task, ImportRecord& record);

// Why a copy that was not taken (any outcome but Done and Stopped) was not, as the user reads it.
QString whyNotTaken(const restore_points::Result& taken, const QString& dbFolder);

}  // namespace restore_point_step
