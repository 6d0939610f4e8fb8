// The live window's cost: the processor time the whole program takes per
// second of play (its share of one core), under a virtual X server with
// SDL's dummy audio device, at the defaults and with --cpu modern --vsync
// (a pass every refresh). Each runs the program as its own process, as a
// user starts it, with the window system's own choice of renderer.
// Q2_WINDOW_BASELINE=PATH runs another build of the program beside it, for
// a before-and-after in one run; Q2_WINDOW_SECONDS sets the play (20 s).
// Each case is registered beside its baseline, so that a shared machine's
// load, which moves the figures by a quarter from one minute to the next,
// falls on both alike; with --benchmark_repetitions,
// --benchmark_enable_random_interleaving=true plays them in a random order.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/virtual_x_server.h"

extern char** environ;

namespace {

// A virtual X server for the benchmarks' lifetime; empty display when there
// is none.
const q2::testing::VirtualXServer& Server() {
  static q2::testing::VirtualXServer server;
  [[maybe_unused]] static const bool started = server.Start("1280x1024");
  return server;
}

std::string ThisBuildsProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quellorbinade").string();
}

double PlaySeconds() {
  const char* seconds = std::getenv("Q2_WINDOW_SECONDS");
  return seconds && std::atof(seconds) > 0 ? std::atof(seconds) : 20.0;
}

// Runs program with args in a window for the play's length, then ends it
// as a termination request does; its processor seconds and the wall seconds
// it ran.
bool RunWindow(const std::string& program, const std::vector<std::string>& args, double& cpu,
               double& wall, std::string& error) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "SDL_AUDIODRIVER") env_strings.push_back(entry);
  }
  env_strings.push_back("DISPLAY=" + Server().Display());
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot start " + program;
    return false;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(PlaySeconds()));
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
        double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = program + " did not end as asked (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

void WindowCost(benchmark::State& state, bool baseline, std::vector<std::string> args) {
  if (Server().Display().empty()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  const char* other = std::getenv("Q2_WINDOW_BASELINE");
  if (baseline && !(other && *other)) {
    state.SkipWithError("set Q2_WINDOW_BASELINE to another build's program");
    return;
  }
  const std::string program = baseline ? other : ThisBuildsProgram();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    std::string error;
    if (!RunWindow(program, args, cpu, wall, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(wall);
  }
  state.counters["core_percent"] = 100.0 * cpu / wall;
  state.counters["cpu_s"] = cpu;
  state.counters["wall_s"] = wall;
}

const std::vector<std::string> kModernVsync = {"--cpu", "modern", "--vsync"};

BENCHMARK_CAPTURE(WindowCost, Defaults, false, {})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowCost, BaselineDefaults, true, {})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowCost, ModernVsync, false, kModernVsync)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WindowCost, BaselineModernVsync, true, kModernVsync)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
