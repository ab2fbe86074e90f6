#pragma once

#include "load/dialogs.h"
#include "load/status_view.h"
#include "loadfile/plaintext_file.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>
#include <ostream>
#include <string>

// Readable texts in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace testing_support {

// Dialogs that never block: answers are queued in advance, every text shown is recorded.
// An unexpected dialog (no answer queued) fails the test.
class ScriptedDialogs : public Dialogs {
 public:
  void showMessage(const QString& text) override;
  Button askThreeButtons(const ThreeButtons& dialog) override;
  QString pickFolder() override;
  QString pickLoadFile() override;
  bool confirm(const QString& question) override;
  int pickRestorePoint(const QString& prompt, const QStringList& items) override;

  std::deque<Button> buttonAnswers;
  std::deque<QString> folderAnswers;  // "" = cancelled
  std::deque<QString> fileAnswers;    // "" = cancelled
  std::deque<bool> confirmAnswers;
  std::deque<int> restorePointAnswers;         // -1 = cancelled
  std::vector<QStringList> restorePointLists;  // the lists offered, in order

  QStringList messages;             // simple message boxes, in order
  std::vector<ThreeButtons> asked;  // three-button dialogs, in order
  QStringList confirmations;
  int folderDialogs = 0;
  int fileDialogs = 0;
};

// A status view that records what it is told.
class FakeView : public StatusView {
 public:
  QString passwordText() const override { return password; }
  QString accessCodeText() const override { return accessCode; }
  void setStatusText(const QString& text) override {
    status = text;
    statusHistory << text;
  }
  QString statusText() const override { return status; }
  void setTotalProgress(double percent) override {
    total = percent;
    totalHistory.push_back(percent);
  }
  void setBusyVisible(bool visible) override { busy = visible; }
  void setLoadControlsEnabled(bool enabled) override { controlsEnabled = enabled; }

  QString password;
  QString accessCode;
  QString status;
  QStringList statusHistory;
  double total = 0;
  std::vector<double> totalHistory;
  bool busy = false;
  bool controlsEnabled = true;
};

// Lines joined with the platform's line break, as the program builds its texts.
QString lines(const QStringList& parts);
// `text` as the programs print it here: every "\n" the platform's line end, as the C library's
// text streams write it.
QString printed(const QString& text);
QByteArray printed(const QByteArray& text);

// The system's own words for a file that is not there, as they stand inside a sentence (without a
// full stop of their own).
extern const char kNoSuchFileText[];
// The names of Qt's help option in a program's help (Windows' "-?" among them).
extern const char kHelpOptionNames[];
// Qt's line for its help option, its text starting at the help's column `column`.
QByteArray helpOptionLine(int column);

QByteArray readAll(const QString& path);
// Everything in an open file (a load's main file has no name to read it by).
QByteArray readAll(const PlaintextFile& file);
void writeAll(const QString& path, const QByteArray& data);

// A child program's end: its exit code (-1 when it did not start, crashed or hung) and output.
struct ProcessRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
// Every program a test starts is started through this: on Windows it gets no console. A test
// program has none of its own under CTest, so each child would get a console host process of its
// own; under Wine one left behind by a child killed while starting keeps the test's output open,
// and CTest waits for it to the end of its timeout. The child's output goes to QProcess's pipes all
// the same.
void startWithoutConsole(QProcess& process, const QString& program, const QStringList& args);

// Runs `program` with `input` on its standard input and waits for it to end; `environment`
// ("NAME=value") is added to this process's own.
ProcessRun runProcess(const QString& program, const QStringList& args, const QByteArray& input,
                      const QStringList& environment = {});

// Runs the event loop until `done` holds or `timeoutMs` passes; true when it holds. The default
// is room enough for a whole load under the sanitizers, and short enough that a hang fails fast.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  return QTest::qWaitFor(done, timeoutMs);
}

// `breakIt` breaks an invariant: reported on stderr with `what` in every build, and a build with
// assertions (a debug build) stops there.
void expectBrokenInvariant(const std::function<void()>& breakIt, const std::string& what);

}  // namespace testing_support
