#include "app/app.h"
#include "load/qt_texts.h"
#include "load/sqlite_setup.h"
#include "loadfile/secrets.h"
#include "ui/w_start.h"

#include <exception>

int main(int argc, char** argv) {
  protectProcessSecrets();
  prepareSqlite();
  // Fractional scale factors as the screen reports them. Dialogs and menus follow the system's
  // light or dark appearance; the window keeps a light palette of its own.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  std::set_terminate(App::terminateHandler);

  App app(argc, argv);

  useRussianQtTexts();
  app.startUp();
  stopWindowOnSignals(*app.window());
  const int exitCode = app.exec();
  app.releaseWindow();
  return exitCode;
}
