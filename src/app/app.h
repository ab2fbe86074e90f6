#pragma once

#include <QApplication>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <memory>

class StopSignals;
class w_start;

// The application object: owns the one connection to the Marvolt database and the one window.
class App : public QApplication {
  Q_OBJECT

 public:
  App(int& argc, char** argv);
  ~App() override;

  static App* instance() { return static_cast<App*>(QCoreApplication::instance()); }

  // Version, menu bar and the window, in that order; call once the object exists.
  void startUp();

  // An error that escaped every handler of an event: reported to the user and on stderr; the
  // program carries on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // For std::set_terminate: an error that escaped a worker thread (or anything else that ends the
  // process) is written to stderr before the process aborts.
  [[noreturn]] static void terminateHandler();

  // The one window, made on first use and shown; it uses the connection slot below.
  w_start* window();
  // Destroys the window, if made; to be called before the application object goes.
  void releaseWindow();

  // Absent until a load start reaches the database; replaced by each later one.
  std::unique_ptr<SQLite::Database> dbmarvolt;

 private:
  static void reportUnhandled(const QString& what);
};

// The window's answer to SIGINT, SIGTERM and SIGHUP (on Windows the console's and the session's
// end as well): a run under way stops as after a confirmed close, then the program quits with 128
// + the signal's number. Deciphering runs outside the event loop: a signal during it ends the load
// start at its next pause. Made once, right after the window; it goes with the window.
StopSignals& stopWindowOnSignals(w_start& window);
