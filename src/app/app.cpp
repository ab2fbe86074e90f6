#include "app/app.h"

#include "load/stop_signals.h"
#include "load/texts.h"
#include "ui/main_menu_bar.h"
#include "ui/w_start.h"

#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

const QString kUnexpected = QStringLiteral("Непредвиденная ошибка");

QPointer<w_start> theWindow;

QString describe(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("неизвестная ошибка");
}

}  // namespace

App::App(int& argc, char** argv) : QApplication(argc, argv) {}

App::~App() = default;

void App::startUp() {
  setApplicationName(texts::kProgramName);
  setApplicationVersion(QStringLiteral(MARVOLT_VERSION));
  // Lets the desktop find the window's entry and icon (Wayland matches windows by it).
  setDesktopFileName(QStringLiteral(MARVOLT_APP_ID));
  // On macOS a menu bar without a parent is the application's own; the window then installs the
  // same bar as its menu bar.
  MainMenuBar::instance();
  window();
}

bool App::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    reportUnhandled(describe(std::current_exception()));
  }
  return false;
}

void App::reportUnhandled(const QString& what) {
  std::fprintf(stderr, "%s: %s\n", qUtf8Printable(kUnexpected), qUtf8Printable(what));
  // The box runs events of its own; an error inside it goes to stderr only.
  static bool reporting = false;
  if (reporting) return;
  reporting = true;
  QMessageBox::critical(nullptr, applicationName(), kUnexpected + QStringLiteral(": ") + what);
  reporting = false;
}

void App::terminateHandler() {
  std::fprintf(stderr, "%s: %s\n", qUtf8Printable(kUnexpected),
               qUtf8Printable(describe(std::current_exception())));
  std::abort();
}

w_start* App::window() {
  if (!theWindow) theWindow = new w_start(dbmarvolt);
  return theWindow;
}

void App::releaseWindow() { delete theWindow; }

StopSignals& stopWindowOnSignals(w_start& window) {
  // A child of the window: the load's stop poll below never outlives it.
  auto* stops = new StopSignals([&window](int signal) { window.endForSignal(signal); }, &window);
  window.controller().setStopPoll([stops] { stops->deliverPending(); });
  return *stops;
}
