#include "load/load_controller.h"

// Placeholder until the main file's preparation lands.
bool LoadController::m_set_main_file() { return false; }
