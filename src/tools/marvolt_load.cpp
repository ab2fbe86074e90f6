// marvolt-load: the whole load without a window, for support staff and scripts.
//   marvolt-load [--marvolt-folder DIR] LOADFILE
// Reads the password, then the access code (from the terminal without echo, or as two lines of
// standard input), prints every status text and message the window would show, one per line.
// Exit status: 0 the load finished, 1 it failed, 2 usage error.
#include "import/sqlite_setup.h"
#include "load/dialogs.h"
#include "load/load_controller.h"
#include "load/status_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

void printLine(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool stdinIsTerminal() {
#ifdef Q_OS_UNIX
  return isatty(STDIN_FILENO) == 1;
#else
  return false;
#endif
}

// One line of standard input; with a terminal, prompted on stderr and not echoed.
bool readSecret(const char* prompt, QString& out) {
  std::string line;
#ifdef Q_OS_UNIX
  if (stdinIsTerminal()) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fputc('\n', stderr);
    if (!ok) return false;
    out = QString::fromStdString(line);
    return true;
  }
#endif
  (void)prompt;
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  out = QString::fromStdString(line);
  return true;
}

class ConsoleView : public StatusView {
 public:
  QString password;
  QString accessCode;

  QString passwordText() const override { return password; }
  QString accessCodeText() const override { return accessCode; }
  void setStatusText(const QString& text) override {
    // The window's label changes but once when the same text is set again.
    if (text != mStatus) printLine(text);
    mStatus = text;
  }
  QString statusText() const override { return mStatus; }
  void setTotalProgress(double) override {}
  void setBusyVisible(bool) override {}
  void setLoadControlsEnabled(bool) override {}

 private:
  QString mStatus;
};

// Answers the load's questions from the command line: the load file given is "picked"; no
// folder can be picked, so a missing Marvolt folder ends the load.
class ConsoleDialogs : public Dialogs {
 public:
  explicit ConsoleDialogs(QString loadFile) : mLoadFile(std::move(loadFile)) {}

  void showMessage(const QString& text) override { printLine(text); }
  Button askThreeButtons(const ThreeButtons& dialog) override {
    if (dialog.cancelCaption == LoadController::findLoadFileCaption()) return Button::Cancel;
    printLine(dialog.message);
    printLine(dialog.explanation);
    return Button::Action;
  }
  QString pickFolder() override { return {}; }
  QString pickLoadFile() override { return mLoadFile; }
  bool confirm(const QString&) override { return false; }

 private:
  QString mLoadFile;
};

int usage() {
  std::fputs("usage: marvolt-load [--marvolt-folder DIR] LOADFILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  prepareSqlite();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("marvolt-load"));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

  QStringList args = QCoreApplication::arguments().mid(1);
  QString folder;
  QString loadFile;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QStringLiteral("--marvolt-folder")) {
      if (++i >= args.size() || args[i].isEmpty()) return usage();
      folder = args[i];
    } else if (a.startsWith(QStringLiteral("--marvolt-folder="))) {
      folder = a.mid(17);
      if (folder.isEmpty()) return usage();
    } else if (a.startsWith(QLatin1Char('-')) && a != QStringLiteral("-")) {
      return usage();
    } else if (loadFile.isEmpty()) {
      loadFile = a;
    } else {
      return usage();
    }
  }
  if (loadFile.isEmpty()) return usage();

  ConsoleView view;
  if (!readSecret("Пароль: ", view.password) || !readSecret("Код доступа: ", view.accessCode)) {
    std::fputs("marvolt-load: expected the password and the access code on standard input\n",
               stderr);
    return 2;
  }

  ConsoleDialogs dialogs(QFileInfo(loadFile).absoluteFilePath());
  LoadController::Connection dbmarvolt;
  LoadController loader(dialogs, view, dbmarvolt);
  if (!folder.isEmpty()) loader.setMarvoltFolderOverride(folder);
  loader.removeLeftoverTemp();

  int status = 1;
  loader.runEnded = [&status](bool finished) {
    status = finished ? 0 : 1;
    QCoreApplication::exit(status);
  };
  loader.pb_download_Pressed();
  if (!loader.runInProgress()) return 1;  // a check stopped the load before it began
  app.exec();
  return status;
}
