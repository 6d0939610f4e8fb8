#pragma once
// Test support: runs a program with an argument vector (no shell) and a
// given environment, with its output captured and a time limit, and scratch
// directories that are removed afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

extern char** environ;

namespace host::testing {

struct ProcessResult {
  int exit_code = -1;  // -1: did not end normally (signal or time limit)
  bool timed_out = false;
  std::string out, err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using q2::testing::HaveTool;
using q2::testing::ScratchDir;

// A program started with an argument vector (no shell) and a given
// environment, its output captured; the test may signal it while it runs.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> env;  // extra or replacing NAME=value entries
    std::string cwd;
    bool broken_stdout = false;  // standard output: a pipe whose reader has gone
    bool broken_stderr = false;  // standard error: the same
  };

  ChildProcess(const std::vector<std::string>& args, const Options& options) {
    out_path_ = capture_ / "out";
    err_path_ = capture_ / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Each output goes to its capture file, or to a pipe whose reader has gone.
    std::vector<int> write_ends;
    auto output = [&](int fd, bool broken, const std::string& path) {
      int ends[2];
      if (broken && pipe(ends) == 0) {
        close(ends[0]);
        posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
        write_ends.push_back(ends[1]);
      } else {
        posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
      }
    };
    output(1, options.broken_stdout, out_path_);
    output(2, options.broken_stderr, err_path_);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const std::string& x : options.env) replaced |= x.substr(0, x.find('=')) == name;
      if (!replaced) env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : write_ends) close(fd);
    if (rc != 0) {
      pid_ = -1;
      start_error_ = "cannot start " + args[0];
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) Wait(std::chrono::seconds(0));
  }

  void Signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }
  // True when it is still running after limit.
  bool RunsFor(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pid_ <= 0) return false;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Waits until it ends, or kills it after limit.
  ProcessResult Wait(std::chrono::milliseconds limit) {
    ProcessResult result;
    if (pid_ <= 0) {
      result.err = start_error_;
      return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = ReadWholeFile(out_path_);
    result.err = ReadWholeFile(err_path_);
    return result;
  }

 private:
  ScratchDir capture_;
  std::string out_path_, err_path_, start_error_;
  pid_t pid_ = -1;
};

inline ProcessResult RunProcess(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {},
                                std::chrono::seconds limit = std::chrono::seconds(600),
                                const std::string& cwd = {}) {
  ChildProcess child(args, {.env = env, .cwd = cwd});
  return child.Wait(limit);
}

inline std::string ProgramPath() {
  return std::string(Q2_BINARY_DIR) + "/quellorbinade";
}

// The program with these arguments.
inline ProcessResult Render(const std::vector<std::string>& args,
                            const std::vector<std::string>& env = {},
                            std::chrono::seconds limit = std::chrono::seconds(600)) {
  std::vector<std::string> argv = {ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, env, limit);
}

inline int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace host::testing
