/*
 * Starts a child with posix_spawn, its output sent to files in a ScratchDir, polls until it ends
 * or the limit passes, then reads the files back into a ProcessResult. Files instead of pipes let
 * the child write a lot without blocking on a parent that only polls. The capture directory lives
 * as long as the RunProcess call, so the files have to be read before it returns.
 */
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

extern char** environ;

namespace host::testing {

struct ProcessResult {
  int exit_code = -1;  // -1: did not end normally (signal or time limit)
  bool timed_out = false;
  std::string out, err;
};

// A file that can't be opened reads as empty, with no error.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "q2hostXXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path path_;
};

// env: extra or replacing NAME=value entries on top of this process's.
inline ProcessResult RunProcess(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {},
                                std::chrono::seconds limit = std::chrono::seconds(600),
                                const std::string& cwd = {}) {
  ScratchDir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An inherited entry is dropped if env names the same variable: with HOME=/x in env, the
    // inherited HOME goes, so the two don't both reach the child.
    for (const std::string& x : env) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers reach into env_strings, which must not change from here on: a reallocation
  // would leave them dangling.
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  ProcessResult result;
  // argv[0] is taken as a path, with no PATH search, so args needs at least that entry.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot start " + args[0];
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL can't be caught, so a blocking wait will do here; it reaps the child and leaves no
      // zombie.
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  return result;
}

inline std::string ProgramPath() {
  return std::string(Q2_BINARY_DIR) + "/quellorbinade";
}

// Counts newlines, so an unfinished last line is left out: "a\nb" gives 1.
inline int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace host::testing
