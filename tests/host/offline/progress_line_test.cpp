// The progress line as a render on a terminal shows it: its last state while
// the output is being finished, then how long the whole render took, once
// the output is complete and only then.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/run_process.h"

namespace host {
namespace {

using testing::HaveTool;
using testing::ProgramPath;
using testing::ScratchDir;

struct TerminalRun {
  int exit_code = -1;
  std::string text;  // what it drew on the terminal
};

// Runs the program with its standard error (and output) on a terminal.
TerminalRun OnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings = {ProgramPath()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  // A guard against a render that never ends, not a measure of its speed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  char buffer[4096];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 1000) < 0 || std::chrono::steady_clock::now() > give_up) break;
    if (!(fd.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has gone
    run.text.append(buffer, size_t(n));
  }
  close(master);
  if (std::chrono::steady_clock::now() > give_up) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

// The text after the last carriage return or line feed before the end.
std::string LastDrawn(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const size_t from = t.find_last_of("\r\n");
  return from == std::string::npos ? t : t.substr(from + 1);
}

TEST(ProgressLine, ARenderOnATerminalEndsWithItsTotalTime) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir out;
  const struct {
    std::vector<std::string> args;
    bool complete;
  } cases[] = {
      {{"--render", out / "a.mp4", "--to", "0.3", "--size", "64x48"}, true},
      {{"--render", out / "f/", "--from", "2", "--to", "2.1", "--size", "64x48"}, true},
      {{"--render", out / "missing/a.mp4", "--to", "0.3", "--size", "64x48"}, false},
  };
  for (const auto& c : cases) {
    const TerminalRun run = OnTerminal(c.args);
    const std::string& name = c.args[1];
    EXPECT_EQ(run.exit_code, c.complete ? 0 : 1) << name << ": " << run.text;
    const std::string last = LastDrawn(run.text);
    if (c.complete) {
      EXPECT_TRUE(run.text.find("100%  finishing") != std::string::npos) << name << run.text;
      EXPECT_TRUE(last.starts_with("frame ") && last.find("  done in 0:") != std::string::npos)
          << name << ": " << last;
      EXPECT_TRUE(run.text.ends_with("\n")) << name;
    } else {
      EXPECT_EQ(run.text.find("done in"), std::string::npos) << name << ": " << run.text;
      EXPECT_TRUE(last.starts_with("quellorbinade: cannot write")) << name << ": " << last;
    }
  }
}

}  // namespace
}  // namespace host
