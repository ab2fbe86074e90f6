#include "load/load_controller.h"

#include "import/importer.h"

LoadController::LoadController(Dialogs& dialogs, StatusView& view, Connection& dbmarvolt,
                               QString volume0)
    : mDialogs(dialogs), mView(view), mDb(dbmarvolt), mVolume0(std::move(volume0)) {
  mTask.Run = [this] { task_down_Run(); };
  mTask.Begin = [this] { task_down_Begin(); };
  mTask.UpdateUIHandler = [this](const QVariantMap& a) { task_down_UpdateUI(a); };
  mTask.Finished = [this] { task_down_Finished(); };
  mTask.Killed = [this] { task_down_Killed(); };
}

LoadController::~LoadController() = default;

bool LoadController::pb_download_Pressed() { return true; }

void LoadController::task_down_Run() {
  Importer importer(mState, *mDb, mTask);
  importer.m_main_dwn_proc();
}

void LoadController::task_down_Begin() {}
void LoadController::task_down_UpdateUI(const QVariantMap&) {}
void LoadController::task_down_Finished() {}
void LoadController::task_down_Killed() {}
bool LoadController::requestClose(std::function<void()>) { return true; }
void LoadController::endOfRun() {}
void LoadController::finishRun(bool) {}
void LoadController::discardPlaintext() {}
