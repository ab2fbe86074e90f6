// The hidden prompt of marvolt-load and marvolt-pack under a real terminal (a pseudo-terminal of
// their own, as a shell gives them): what a signal there leaves behind.
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

// Ctrl+C, a kill or a closed terminal at the hidden prompt of either tool: the terminal gets its
// echo back, and the program still ends by that signal (which a shell shows as 128 + N).
TEST(SecretPrompt, ASignalAtTheHiddenPromptGivesTheTerminalItsEchoBack) {
  QTemporaryDir dir;
  const std::string loadFile = dir.filePath("load.sql").toStdString();
  const std::string mainFile = dir.filePath("main.txt").toStdString();
  testing_support::writeAll(QString::fromStdString(loadFile), "x");
  struct Case {
    std::vector<std::string> command;
    int signal;
  };
  const Case cases[] = {
      {{MARVOLT_LOAD_EXE, loadFile}, SIGTERM},
      {{MARVOLT_LOAD_EXE, loadFile}, SIGINT},
      {{MARVOLT_LOAD_EXE, loadFile}, SIGHUP},
      {{MARVOLT_LOAD_EXE, loadFile}, SIGQUIT},
      {{MARVOLT_PACK_EXE, mainFile, loadFile}, SIGTERM},
      {{MARVOLT_PACK_EXE, mainFile, loadFile}, SIGQUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + std::to_string(c.signal));
    int terminal = -1;
    int side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    std::vector<char*> argv;
    for (const std::string& arg : c.command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // The terminal becomes the program's own, as in a shell.
      setsid();
      ioctl(side, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(side, fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto echo = [&] {
      termios settings{};
      return tcgetattr(side, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    };
    // The prompt is waiting once the echo is off.
    const bool hidden = testing_support::waitUntil([&] { return !echo(); }, 10000);
    ::kill(pid, c.signal);
    int status = 0;
    const bool ended =
        testing_support::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_TRUE(echo());
    close(terminal);
    close(side);
  }
}
