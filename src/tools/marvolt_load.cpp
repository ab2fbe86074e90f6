// marvolt-load: the whole load without a window, for support staff and scripts.
//   marvolt-load [--check] [--no-restore-point] [--marvolt-folder DIR] LOADFILE
//   marvolt-load [--marvolt-folder DIR] --list-restore-points | --restore NAME
// Reads the password, then the access code (from the terminal without echo, or as two lines of
// standard input), prints every status text and message the window would show, one per line,
// then, after an empty line, the summary of the load that its journal entry holds too.
// Exit status: 0 the load finished, 1 it failed, 2 usage error, 128 + N ended by signal N.
// With --check nothing is written and the load file stays: the file is read as the load reads it
// and a report ends with a verdict; 0 then means the load would pass every check.
#include "load/database_restore.h"
#include "load/dialogs.h"
#include "load/journal.h"
#include "load/load_controller.h"
#include "load/qt_texts.h"
#include "load/sqlite_setup.h"
#include "load/status_view.h"
#include "load/stop_signals.h"
#include "load/texts.h"
#include "loadfile/secrets.h"
#include "tools/console.h"
#include "tools/secret_input.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Output into a closed pipe is not fatal (SIGPIPE is ignored): the load goes on regardless.
void printLine(const QString& text) {
  // The C library's text streams give every "\n" the platform's line end themselves.
  const QString plain = QString(text).replace(texts::kEol, QStringLiteral("\n"));
  std::fputs(plain.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class ConsoleView : public StatusView {
 public:
  QString password;
  QString accessCode;

  QString passwordText() const override { return password; }
  QString accessCodeText() const override { return accessCode; }
  void setStatusText(const QString& text) override { show(text); }
  // Every text of a run, also those the label skips; the label's own update that follows is then
  // the same text and not printed again.
  void statusPosted(const QString& text) override { show(text); }
  QString statusText() const override { return mStatus; }
  void setTotalProgress(double) override {}
  void setBusyVisible(bool) override {}
  void setLoadControlsEnabled(bool) override {}
  void forgetSecrets() override {
    wipe(password);
    wipe(accessCode);
  }

 private:
  void show(const QString& text) {
    // The window's label changes but once when the same text is set again.
    if (text != mStatus) printLine(text);
    mStatus = text;
  }

  QString mStatus;
};

// Answers the load's questions from the command line: the load file given is "picked"; no
// folder can be picked, so a missing Marvolt folder ends the load.
class ConsoleDialogs : public Dialogs {
 public:
  explicit ConsoleDialogs(QString loadFile) : mLoadFile(std::move(loadFile)) {}

  void showMessage(const QString& text) override { printLine(text); }
  Button askThreeButtons(const ThreeButtons& dialog) override {
    if (dialog.purpose == Purpose::FindLoadFile) return Button::Cancel;  // goes on to the picker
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

int usageError(QString what) {
  if (what.endsWith(QLatin1Char('.'))) what.chop(1);  // Qt's own texts end with one
  std::fprintf(stderr, "marvolt-load: %s. Справка: marvolt-load --help\n", qUtf8Printable(what));
  return kUsage;
}

// What the command line asks for; `status` is set when it asks for nothing more (a usage error).
struct Request {
  QString folder;
  QString loadFile;
  bool check = false;
  bool noRestorePoint = false;
  bool listPoints = false;
  QString restoreName;  // with --restore
  int status = -1;
};

Request parseCommandLine() {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Загружает загрузочный файл Dravik Holding в базу данных Marvolt без окна программы.\n"
      "Пароль и код доступа читаются из терминала без эха или двумя строками стандартного "
      "ввода.\nКод выхода: 0 загрузка завершена, 1 сбой, 2 неверные параметры, 128+N прервана "
      "сигналом N.\nС --check файл только проверяется: база данных не меняется, загрузочный файл "
      "остается; 0 — загрузка пройдет все проверки."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption folderOption(
      QStringLiteral("marvolt-folder"),
      QStringLiteral("Папка Marvolt (по умолчанию %1).")
          .arg(QDir::toNativeSeparators(LoadController::installedMarvoltFolder())),
      QStringLiteral("DIR"));
  parser.addOption(folderOption);
  const QCommandLineOption checkOption(
      QStringLiteral("check"),
      QStringLiteral("Только проверить файл, ничего не записывая: отчет по разделам и итог."));
  parser.addOption(checkOption);
  const QCommandLineOption noPointOption(
      QStringLiteral("no-restore-point"),
      QStringLiteral("Загрузить без точки восстановления базы данных (например, когда для нее "
                     "нет места на диске)."));
  parser.addOption(noPointOption);
  const QCommandLineOption listOption(
      QStringLiteral("list-restore-points"),
      QStringLiteral("Показать точки восстановления базы данных и итог загрузки после каждой."));
  parser.addOption(listOption);
  const QCommandLineOption restoreOption(
      QStringLiteral("restore"),
      QStringLiteral("Восстановить базу данных из точки восстановления NAME (имя из "
                     "--list-restore-points)."),
      QStringLiteral("NAME"));
  parser.addOption(restoreOption);
  parser.addPositionalArgument(QStringLiteral("LOADFILE"),
                               QStringLiteral("Загрузочный файл от Dravik Holding."));
  Request request;
  if (!parser.parse(QCoreApplication::arguments())) {
    request.status = usageError(parser.errorText());
    return request;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
  const QStringList positional = parser.positionalArguments();
  request.folder = parser.value(folderOption);
  request.check = parser.isSet(checkOption);
  request.noRestorePoint = parser.isSet(noPointOption);
  request.listPoints = parser.isSet(listOption);
  request.restoreName = parser.value(restoreOption);
  if (request.listPoints || parser.isSet(restoreOption)) {
    if (request.listPoints && parser.isSet(restoreOption))
      request.status =
          usageError(QStringLiteral("укажите либо --list-restore-points, либо --restore"));
    else if (!positional.isEmpty() || request.check || request.noRestorePoint)
      request.status =
          usageError(QStringLiteral("с точками восстановления загрузочный файл не указывается"));
    else if (parser.isSet(restoreOption) && request.restoreName.isEmpty())
      request.status = usageError(QStringLiteral("пустое имя точки восстановления"));
    else if (parser.isSet(folderOption) && request.folder.isEmpty())
      request.status = usageError(QStringLiteral("пустое имя папки Marvolt"));
    return request;
  }
  if (positional.size() != 1 || positional[0].isEmpty())
    request.status =
        usageError(positional.isEmpty() ? QStringLiteral("не указан загрузочный файл")
                                        : QStringLiteral("указано больше одного файла"));
  else if (parser.isSet(folderOption) && request.folder.isEmpty())
    request.status = usageError(QStringLiteral("пустое имя папки Marvolt"));
  else
    request.loadFile = QFileInfo(positional[0]).absoluteFilePath();
  return request;
}

// The restore points of the Marvolt folder, or a restore from one, through the same controller as
// the window's; the exit status.
int restorePoints(const Request& request) {
  ConsoleDialogs dialogs({});
  ConsoleView view;
  LoadController::Connection dbmarvolt;
  LoadController loader(dialogs, view, dbmarvolt);
  if (!request.folder.isEmpty()) loader.setMarvoltFolderOverride(request.folder);
  const std::vector<DatabaseRestore::Listed> points =
      DatabaseRestore(loader.marvoltFolder(), defaultJournalPath(), 0).list();
  if (request.listPoints) {
    if (points.empty()) printLine(texts::noRestorePoints());
    for (const DatabaseRestore::Listed& point : points)
      printLine(point.name + QStringLiteral("  ") + point.when + QStringLiteral(" — ") +
                point.after);
    return 0;
  }
  // Only a name the list gives: never a path, which could lead anywhere.
  const bool listed = std::any_of(points.begin(), points.end(), [&request](const auto& point) {
    return point.name == request.restoreName;
  });
  if (!listed)
    return usageError(QStringLiteral("нет точки восстановления ") + request.restoreName +
                      QStringLiteral(" (список: --list-restore-points)"));
  return loader.restoreDatabase(request.restoreName) ? 0 : kFailed;
}

// The load (or its check) through the same controller as the window's; the exit status.
int run(QCoreApplication& app, const Request& request, ConsoleView& view) {
  ConsoleDialogs dialogs(request.loadFile);
  LoadController::Connection dbmarvolt;
  LoadController loader(dialogs, view, dbmarvolt);
  if (!request.folder.isEmpty()) loader.setMarvoltFolderOverride(request.folder);
  if (request.noRestorePoint) loader.setRestorePoints(false);

  // A signal ends the load start or the run as a confirmed close does, then the program.
  StopSignals stopSignals([&loader](int) { loader.stopAndThen([] { QCoreApplication::exit(); }); });
  loader.setStopPoll([&stopSignals] { stopSignals.deliverPending(); });

  // The exit status says what the summary says: a run that finished is 0 even when a signal came
  // after its last step, one that a signal stopped is 128 + N, and a signal after the run's end
  // changes nothing.
  std::optional<int> runStatus;
  loader.runEnded = [&](bool finished) {
    const int signal = stopSignals.received();
    runStatus = finished ? 0 : signal != 0 ? 128 + signal : kFailed;
    // A check stopped by a signal has no verdict to give.
    if (request.check && (finished || signal == 0)) {
      const CheckReport& report = loader.checkReport();
      if (report.sections.empty())
        printLine(QStringLiteral("Итог: проверка не завершена."));
      else
        for (const QString& line : report.text()) printLine(line);
    }
    QCoreApplication::exit();
  };

  loader.removeLeftoverTemp(request.loadFile);
  if (request.check)
    loader.checkLoadFile();
  else
    loader.pb_download_Pressed();
  stopSignals.deliverPending();  // one that came while the load start ran
  if (loader.runInProgress())
    app.exec();
  else if (request.check && stopSignals.received() == 0)
    printLine(QStringLiteral("Итог: загрузка не начнется."));
  if (!request.check && !loader.lastRunSummary().isEmpty()) {
    printLine(QString());
    printLine(loader.lastRunSummary());
  }
  if (runStatus) return *runStatus;
  // A load start that a signal ended, or that ended on its own.
  return stopSignals.received() != 0 ? 128 + stopSignals.received() : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  protectProcessSecrets();
  prepareConsole();
  prepareSqlite();
  QCoreApplication app(argc, argv);
  useRussianQtTexts();
  QCoreApplication::setApplicationName(QStringLiteral("marvolt-load"));
  QCoreApplication::setApplicationVersion(QStringLiteral(MARVOLT_VERSION));

  const Request request = parseCommandLine();
  if (request.status >= 0) return request.status;
  if (request.listPoints || !request.restoreName.isEmpty()) return restorePoints(request);

  // Before the secrets are asked for: a file that is not there cannot be loaded.
  const QFileInfo loadFileInfo(request.loadFile);
  if (!loadFileInfo.isFile() || !loadFileInfo.isReadable()) {
    printLine(QStringLiteral("Загрузочный файл не найден или недоступен для чтения: ") +
              QDir::toNativeSeparators(request.loadFile));
    return kFailed;
  }

  ConsoleView view;
  if (!readSecretLine("Пароль: ", view.password) ||
      !readSecretLine("Код доступа: ", view.accessCode)) {
    std::fputs("marvolt-load: пароль и код доступа ожидаются на стандартном вводе\n", stderr);
    return kUsage;
  }
  return run(app, request, view);
}
