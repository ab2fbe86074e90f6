#include "app/app.h"

App::App(int& argc, char** argv) : QApplication(argc, argv) {}

App::~App() = default;
