// What a load must survive around it on a POSIX system: signals, a closed output pipe, a crash
// with core dumps allowed, and another local user who can write the Marvolt folder. After each:
// whole modules only, an intact database, no plaintext reachable by name, and nothing outside
// DwnTemp removed.
#include "reliability/reliability_fixture_posix.h"

#include <QSysInfo>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace reliability {
namespace {

// A fifth module that takes as long as it is let run.
std::vector<Section> withLongFifthModule() {
  auto list = sections();
  list[4].body =
      "-- not run\nINSERT INTO notes VALUES (5);\n"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000000) "
      "INSERT INTO big SELECT x FROM c;\nINSERT INTO notes VALUES (5);\n";
  return list;
}

using Hostile = LoadFixture;

// Ctrl+C, a kill, a closed terminal: the module under way rolls back, DwnTemp goes, and the
// program ends with 128 + the number of the first signal; one right after it changes nothing.
TEST_F(Hostile, SignalsEndTheRunLikeAConfirmedClose) {
  struct Case {
    std::vector<int> signals;
    int status;
  };
  const Case cases[] = {
      {{SIGINT}, 130}, {{SIGTERM}, 143}, {{SIGHUP}, 129}, {{SIGTERM, SIGINT}, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    resetDatabase();
    makeLoadFile(mainText(withLongFifthModule()));
    RunningLoader loader(folder, loadFile);
    ASSERT_TRUE(loader.waitFor("5/12 "));
    for (const int signal : c.signals) {
      ASSERT_EQ(::kill(static_cast<pid_t>(loader.pid()), signal), 0);
      // Signals pending together arrive lowest number first: the next one waits until this one
      // was taken.
      if (signal != c.signals.back()) {
        ASSERT_TRUE(loader.waitFor(specified::kStopping));
      }
    }
    const ChildResult r = loader.finish();
    EXPECT_EQ(r.exitCode, c.status) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(specified::kStoppedRolledBack + "\n\n" +
                                  specified::kSummaryStopped + "\n"))
        << r.output.toStdString();
    EXPECT_EQ(expectSound(), 4);
    EXPECT_EQ(open().execAndGet("SELECT count(*) FROM big").getInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
    EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
  }
}

// A signal before the run starts, here while a large load file is deciphered: the load start
// ends there, nothing is stored, so the load file stays for another try; DwnTemp goes.
TEST_F(Hostile, ASignalBeforeTheRunKeepsTheLoadFile) {
  // Room for the signal to arrive while this is deciphered, after the load file was picked.
  QByteArray padding;
  const QByteArray line = "-- " + QByteArray(1020, '-') + "\n";
  for (int i = 0; i < 128 * 1024; ++i) padding += line;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    makeLoadFile(mainText(sections()) + padding);
    const QByteArray cipherText = testing_support::readAll(loadFile);
    RunningLoader loader(folder, loadFile);
    ASSERT_TRUE(loader.waitFor(specified::kFindLoadFile + "\n"));
    ASSERT_EQ(::kill(static_cast<pid_t>(loader.pid()), signal), 0);
    const ChildResult r = loader.finish();
    EXPECT_EQ(r.exitCode, 128 + signal) << r.output.toStdString();
    EXPECT_TRUE(r.output.startsWith(specified::kFindLoadFile + "\n" +
                                    specified::kStoppedNothingWritten + "\n"))
        << r.output.toStdString();
    EXPECT_EQ(expectSound(), 0);
    EXPECT_EQ(testing_support::readAll(loadFile), cipherText);
    EXPECT_FALSE(QFileInfo::exists(folder + "/DwnTemp"));
    EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
  }
}

// A signal once the last module has committed: the load finished, and the exit status, the
// status line and the summary all say so.
TEST_F(Hostile, ASignalAfterTheLastCommitLeavesTheLoadFinished) {
  makeLoadFile(mainText(sections()));
  RunningLoader loader(folder, loadFile);
  ASSERT_TRUE(loader.waitFor(specified::success(kCount - 1) + "\n"));
  // It may have ended already (no process id then; 0 would signal this test's own group).
  if (const qint64 pid = loader.pid(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  const ChildResult r = loader.finish();
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains(specified::kFinished + "\n\n" + specified::kSummaryFinished + "\n"))
      << r.output.toStdString();
  EXPECT_EQ(expectSound(), kCount);
  EXPECT_FALSE(QFileInfo::exists(loadFile));
}

// Whether process `pid` has a handler of its own for `signal`: the caught-signals mask that Linux
// shows in /proc.
bool catchesSignal(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigCgt:"))
      return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// The window program, offscreen.
void startWindow(QProcess& window) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  window.setProcessEnvironment(env);
  window.start(QStringLiteral(MARVOLT_DOWNLOADER_EXE), {});
}

// The window ends on the same signals (a logout): with no run under way it quits at once.
TEST(WindowSignals, TheWindowQuitsOnASignal) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    QProcess window;
    startWindow(window);
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_TRUE(
        testing_support::waitUntil([&] { return catchesSignal(window.processId(), signal); }, 5000))
        << "the window never took the signal over";
    ::kill(static_cast<pid_t>(window.processId()), signal);
    ASSERT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 128 + signal);
  }
}

// The soft and hard core file limits of process `pid`, as /proc shows them ("0 0").
QString coreLimits(qint64 pid) {
  QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
  if (!limits.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : limits.readAll().split('\n')) {
    if (!line.startsWith("Max core file size")) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    return fields.size() > 5 ? QString::fromLatin1(fields[4] + ' ' + fields[5]) : QString();
  }
  return {};
}

// Whether process `pid` lets its own user attach to it and dump it: Linux gives the /proc files
// of a process that does not to root, whichever account runs it.
bool dumpable(qint64 pid) {
  const QString status = QStringLiteral("/proc/%1/status").arg(pid);
  QFile file(status);
  if (!file.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    struct stat st {};
    const QList<QByteArray> ids = line.mid(4).simplified().split(' ');  // real, effective, ...
    return ids.size() > 1 && ::stat(QFile::encodeName(status).constData(), &st) == 0 &&
           st.st_uid == ids[1].toUInt();
  }
  return false;
}

// The window holds the typed password and, during a load, the plaintext. Started where core files
// are allowed, it allows none, and it is not dumpable: no debugger of its user reads its memory.
TEST(WindowSecrets, NoCoreFileAndNoDebuggerReachTheWindowsMemory) {
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max == 0) GTEST_SKIP() << "core files are forbidden here to begin with";
  // As root it runs as nobody: root's own processes show root as their owner in any case.
  const uid_t account = geteuid() == 0 ? 65534 : geteuid();
  // In the child, before the program starts: core files as large as the hard limit lets.
  const auto exposed = [account] {
    rlimit allowed{};
    getrlimit(RLIMIT_CORE, &allowed);
    allowed.rlim_cur = allowed.rlim_max;
    setrlimit(RLIMIT_CORE, &allowed);
    if (geteuid() != account &&
        (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0))
      _exit(127);
  };
  // A program without the protection, started the same way, shows both: the check can fail.
  QProcess control;
  control.setChildProcessModifier(exposed);
  control.start("sleep", {"30"});
  ASSERT_TRUE(control.waitForStarted());
  const QString controlLimits = coreLimits(control.processId());
  const bool controlDumpable = dumpable(control.processId());
  control.kill();
  control.waitForFinished();
  if (controlLimits == "0 0" || !controlDumpable)
    GTEST_SKIP() << "this system shows no difference: " << controlLimits.toStdString();

  QProcess window;
  window.setChildProcessModifier(exposed);
  startWindow(window);
  ASSERT_TRUE(window.waitForStarted());
  // Once it took the signals over its start-up is done; the protection comes before.
  ASSERT_TRUE(
      testing_support::waitUntil([&] { return catchesSignal(window.processId(), SIGTERM); }, 5000))
      << "the window never started";
  EXPECT_EQ(coreLimits(window.processId()), "0 0");
  EXPECT_FALSE(dumpable(window.processId()));
  ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
  EXPECT_TRUE(window.waitForFinished(10000));
}

// Output piped into a reader that stops early: the load goes on to its end.
TEST_F(Hostile, AClosedOutputPipeDoesNotStopTheLoad) {
  makeLoadFile(mainText(sections()));
  QProcess shell;
  shell.start("bash", {"-c",
                       "printf '%s\\n%s\\n' \"$3\" \"$4\" | \"$0\" --marvolt-folder \"$1\" \"$2\" "
                       "| head -n 1 >/dev/null; exit \"${PIPESTATUS[1]}\"",
                       QStringLiteral(MARVOLT_LOAD_EXE), folder, loadFile, kPassword, kCode});
  ASSERT_TRUE(shell.waitForFinished(20000));
  EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  EXPECT_EQ(expectSound(), kCount);
}

// With core dumps allowed, a crash in the middle of a run writes no core file.
TEST_F(Hostile, ACrashWritesNoCoreFile) {
  QFile pattern("/proc/sys/kernel/core_pattern");
  if (!pattern.open(QIODevice::ReadOnly) || pattern.readAll().trimmed() != "core")
    GTEST_SKIP() << "core files do not go to the working folder here";
  const QString cwd = tmp.filePath("cwd");
  ASSERT_TRUE(QDir().mkpath(cwd));
  const auto allowCores = [] {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
  };
  const auto cores = [&] { return QDir(cwd).entryList({"core*"}, QDir::Files); };
  // The same crash of a program without the protection does leave one: the check can fail.
  QProcess control;
  control.setWorkingDirectory(cwd);
  control.setChildProcessModifier(allowCores);
  control.start("sleep", {"30"});
  ASSERT_TRUE(control.waitForStarted());
  ::kill(static_cast<pid_t>(control.processId()), SIGABRT);
  control.waitForFinished();
  if (cores().isEmpty()) GTEST_SKIP() << "this system writes no core files at all";
  for (const QString& core : cores()) QFile::remove(QDir(cwd).filePath(core));

  makeLoadFile(mainText(withLongFifthModule()));
  QProcess p;
  p.setWorkingDirectory(cwd);
  p.setChildProcessModifier(allowCores);
  p.start(QStringLiteral(MARVOLT_LOAD_EXE), {"--marvolt-folder", folder, loadFile});
  ASSERT_TRUE(p.waitForStarted());
  p.write((kPassword + "\n" + kCode + "\n").toUtf8());
  p.closeWriteChannel();
  QByteArray out;
  ASSERT_TRUE(testing_support::waitUntil(
      [&] {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
        return out.contains("5/12 ");
      },
      15000));
  ::kill(static_cast<pid_t>(p.processId()), SIGABRT);
  p.waitForFinished();
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(cores(), QStringList());
  EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
}

// --- Another local user who can write the Marvolt folder. --------------------------------------

constexpr int kAttacker = 12345;

class AnotherUser : public AsUnprivileged {
 protected:
  void SetUp() override {
    AsUnprivileged::SetUp();
    if (IsSkipped() || uid < 0) GTEST_SKIP() << "needs root to act as two users";
    chmod(QFile::encodeName(folder).constData(), 0777);  // a shared installation
    makeLoadFile(mainText(sections()));
    own(loadFile);
  }
  // As the attacker: a folder or file of theirs with the given mode.
  void plant(const QString& path, int mode, const QByteArray& content = {}) {
    if (content.isNull())
      ASSERT_TRUE(QDir().mkpath(path));
    else
      testing_support::writeAll(path, content);
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), kAttacker, kAttacker), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
  }
};

// A DwnTemp made beforehand by someone else is never used: it goes and is made anew when that
// can be done, and otherwise the load does not start and touches nothing in it.
TEST_F(AnotherUser, AForeignDwnTempIsNeverUsed) {
  const QString temp = folder + "/DwnTemp";
  const QString theirs = tmp.filePath("theirs");
  plant(theirs, 0777);
  plant(temp, 0777);
  plant(temp + "/planted.txt", 0666, "planted");
  const ChildResult wide = runLoader(folder, loadFile, uid);
  EXPECT_EQ(wide.exitCode, 0) << wide.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(temp));

  // A link to the other user's folder goes as a link; nothing reaches their folder.
  makeLoadFile(mainText(sections()));
  own(loadFile);
  ASSERT_TRUE(QFile::link(theirs, temp));
  const ChildResult link = runLoader(folder, loadFile, uid);
  EXPECT_EQ(link.exitCode, 0) << link.output.toStdString();
  EXPECT_TRUE(QDir(theirs).isEmpty());

  // Theirs with a file the victim may not remove: refused, and left as it is.
  makeLoadFile(mainText(sections()));
  own(loadFile);
  plant(temp, 0777);
  plant(temp + "/locked", 0755);
  plant(temp + "/locked/keep.txt", 0644, "keep");
  const ChildResult locked = runLoader(folder, loadFile, uid);
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_TRUE(locked.output.contains(
      specified::box(specified::kFailedTitle, specified::kTempFolderForeign)))
      << locked.output.toStdString();
  EXPECT_EQ(testing_support::readAll(temp + "/locked/keep.txt"), "keep");
  EXPECT_TRUE(QFileInfo::exists(loadFile));
  EXPECT_EQ(filesHoldingThePassword(tmp.path()), QStringList());
}

// DwnTemp.lock as the other user leaves it. Only a lock that a running process holds keeps the
// load waiting: not a file of theirs that names a live process of theirs; a file of theirs that
// cannot be opened, or a link in its place, is reported with its owner.
TEST_F(AnotherUser, OnlyAHeldLockKeepsALoadWaiting) {
  const QString lockFile = folder + "/DwnTemp.lock";
  const QStringList asAttacker{"--reuid=" + QString::number(kAttacker),
                               "--regid=" + QString::number(kAttacker), "--clear-groups", "--"};
  QProcess theirs;  // a live process of theirs
  const auto startTheirs = [&](const QStringList& command) {
    theirs.start("setpriv", asAttacker + command);
    return theirs.waitForStarted();
  };
  const QStringList waiting =
      QStringList{specified::kLoadRunningTitle, ""} + specified::kLoadRunning;
  const QStringList unusable = {specified::kFailedTitle, "",
                                specified::lockUnusable(QString::number(kAttacker)),
                                specified::kRemoveLockFile};
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int exitCode;
    QStringList told;  // the box, when the load does not start
  };
  const Case cases[] = {
      {"their lock file naming their live process",
       [&] {
         ASSERT_TRUE(startTheirs({"sleep", "30"}));
         // As a lock file of Qt's writes it: process id, program, host, machine, boot.
         plant(lockFile, 0644,
               QByteArray::number(theirs.processId()) + "\nsleep\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n" + QSysInfo::machineUniqueId() +
                   "\n" + QSysInfo::bootUniqueId() + "\n");
       },
       0,
       {}},
      {"their process holding the lock",
       [&] {
         // Held by flock itself, not by the command it waits for (which ends with its input), so
         // the lock ends with it.
         ASSERT_TRUE(startTheirs({"flock", "--close", lockFile, "cat"}));
         // Looked at without taking it: a lock taken here would be removed with its file.
         ASSERT_TRUE(testing_support::waitUntil(
             [&] {
               const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY);
               const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
               if (fd >= 0) ::close(fd);
               return held;
             },
             5000));
       },
       1, waiting},
      {"their lock file that only they may open", [&] { plant(lockFile, 0600, ""); }, 1, unusable},
      {"a link of theirs in its place",
       [&] {
         ASSERT_TRUE(QFile::link(tmp.filePath("theirs"), lockFile));
         ASSERT_EQ(::lchown(QFile::encodeName(lockFile).constData(), kAttacker, kAttacker), 0);
       },
       1, unusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetDatabase();
    own(dbPath);
    makeLoadFile(mainText(sections()));
    own(loadFile);
    c.arrange();
    const ChildResult r = runLoader(folder, loadFile, uid);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output.toStdString();
    if (c.told.isEmpty()) {
      EXPECT_EQ(expectSound(), kCount);
    } else {
      EXPECT_TRUE(r.output.contains(lines(c.told))) << r.output.toStdString();
      EXPECT_TRUE(QFileInfo::exists(loadFile));
      EXPECT_EQ(expectSound(), 0);
    }
    theirs.kill();
    theirs.waitForFinished();
    QFile::remove(lockFile);
  }
}

}  // namespace
}  // namespace reliability
