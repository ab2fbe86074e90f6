/*
 * Helpers shared by the tests. Scripted dialogs hand out answers queued in advance and record
 * every question they are asked, and an unqueued question fails the test. Text helpers give the
 * platform's line end. Child programs are run to their end with a time limit, and a check confirms
 * that a broken invariant is reported.
 */
#include "support/test_support.h"

#include "support/specified_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace testing_support {

void ScriptedDialogs::showMessage(const QString& text) { messages << text; }

// The dialog is recorded before the queue is checked, so an unexpected one still shows in `asked`.
// After the failure it falls back to Action.
Dialogs::Button ScriptedDialogs::askThreeButtons(const ThreeButtons& dialog) {
  asked.push_back(dialog);
  if (buttonAnswers.empty()) {
    ADD_FAILURE() << "unexpected dialog: " << dialog.message.toStdString();
    return Button::Action;
  }
  Button b = buttonAnswers.front();
  buttonAnswers.pop_front();
  return b;
}

QString ScriptedDialogs::pickFolder() {
  ++folderDialogs;
  // With nothing queued this returns an empty name, which the callers take as a cancelled dialog.
  if (folderAnswers.empty()) {
    ADD_FAILURE() << "unexpected folder dialog";
    return {};
  }
  QString f = folderAnswers.front();
  folderAnswers.pop_front();
  return f;
}

QString ScriptedDialogs::pickLoadFile() {
  ++fileDialogs;
  if (fileAnswers.empty()) {
    ADD_FAILURE() << "unexpected file dialog";
    return {};
  }
  QString f = fileAnswers.front();
  fileAnswers.pop_front();
  return f;
}

bool ScriptedDialogs::confirm(const QString& question) {
  confirmations << question;
  if (confirmAnswers.empty()) {
    ADD_FAILURE() << "unexpected confirmation: " << question.toStdString();
    return false;
  }
  bool b = confirmAnswers.front();
  confirmAnswers.pop_front();
  return b;
}

// The prompt is not kept, only the offered items. An unqueued list returns -1, as a cancel does.
int ScriptedDialogs::pickRestorePoint(const QString&, const QStringList& items) {
  restorePointLists.push_back(items);
  if (restorePointAnswers.empty()) {
    ADD_FAILURE() << "unexpected list of restore points";
    return -1;
  }
  const int picked = restorePointAnswers.front();
  restorePointAnswers.pop_front();
  return picked;
}

// No line end follows the last part. For example, {"a","b"} gives "a", kEol, "b".
QString lines(const QStringList& parts) { return parts.join(specified::kEol); }

// The copy is needed because replace changes its own string in place.
QString printed(const QString& text) { return QString(text).replace('\n', specified::kEol); }
QByteArray printed(const QByteArray& text) {
  return QByteArray(text).replace("\n", specified::kEol.toLatin1());
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray readAll(const PlaintextFile& file) {
  QByteArray all;
  char chunk[65536];
  // Each read starts at the offset of what has been gathered so far. The loop stops on 0 (end) or
  // a negative count (error), keeping what came before.
  for (qint64 n; (n = file.readAt(chunk, sizeof chunk, all.size())) > 0;) all.append(chunk, n);
  return all;
}

void writeAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  // Truncate makes sure that shorter data leaves no tail of the old content behind.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ADD_FAILURE() << "cannot write " << path.toStdString();
    return;
  }
  f.write(data);
}

void startWithoutConsole(QProcess& process, const QString& program, const QStringList& args) {
#ifdef Q_OS_WIN
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
    // The three exclude one another.
    arguments->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW | CREATE_NEW_CONSOLE);
    arguments->flags |= DETACHED_PROCESS;
  });
#endif
  process.start(program, args);
}

ProcessRun runProcess(const QString& program, const QStringList& args, const QByteArray& input,
                      const QStringList& environment) {
  QProcess p;
  // An empty list leaves the child with the environment it inherits anyway.
  if (!environment.isEmpty()) p.setEnvironment(QProcess::systemEnvironment() + environment);
  startWithoutConsole(p, program, args);
  // The default ProcessRun is returned here, with exitCode -1.
  if (!p.waitForStarted()) return {};
  p.write(input);
  // Closing the channel gives the child the end of its input, so a program that reads to the end
  // can stop.
  p.closeWriteChannel();
  // After two minutes the child is killed and reaped, and the run counts as not ended.
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit) return {};
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

void expectBrokenInvariant(const std::function<void()>& breakIt, const std::string& what) {
  // Q_ASSERT evaluates its condition only in a build where it stops the program.
  bool assertionsStop = false;
  // The doubled parentheses keep the assignment as the condition. It only runs where Q_ASSERT
  // evaluates it.
  Q_ASSERT((assertionsStop = true));
  if (assertionsStop) {
    EXPECT_DEATH(breakIt(), "broken invariant: " + what);
    return;
  }
  ::testing::internal::CaptureStderr();
  breakIt();
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(told, "marvolt: broken invariant: " + what + "\n");
}

QByteArray helpOptionLine(int column) {
  // For example, with column 20 on POSIX, "-h, --help" is padded to 18 characters, so the text
  // starts at index 20.
  return "  " + QByteArray(kHelpOptionNames).leftJustified(column - 2) +
         "Вывод справки по параметрам командной строки.\n";
}

}  // namespace testing_support
