// Capture speed, each figure a ratio measured in one run so the machine's
// load falls on both sides alike:
// - a DIR/ render (raw 320 x 400 PNG frames) on one thread against one
//   worker per core;
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/host_options.h"
#include "host/offline_renderer.h"
#include "host/render_target.h"
#include "host/worker_pool.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string name = (fs::temp_directory_path() / "q2benchXXXXXX").string();
    path_ = mkdtemp(name.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Renders scene time [from, to) through the sink --render would use for
// options; seconds of wall time, or a negative number after a failure.
double TimedRender(const host::HostOptions& options, double from, double to, std::string& error) {
  host::RenderTarget target;
  host::ClassifyRenderPath(options.render_path, target);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<host::FrameSink> sink = host::MakeFrameSink(options, target);
  host::OfflineRun run;
  run.from = from;
  run.to = to;
  const host::OfflineOutcome outcome = host::RunFramesOffline(run, *sink);
  error = outcome.error;
  if (!error.empty() || !sink->Finish(error)) {
    sink->Abandon();
    return -1;
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The ground plane and rings, 2.5 units of scene time (about 1150 frames).
constexpr double kFolderFrom = 10.0, kFolderTo = 12.5;

void BM_FrameFolderWorkers(benchmark::State& state) {
  double one = 0, all = 0;
  for (auto _ : state) {
    for (int threads : {1, 0}) {
      Scratch dir;
      host::HostOptions options;
      options.render_path = dir / "frames/";
      options.look = host::Look::kRaw;
      options.threads = threads;
      std::string error;
      const double s = TimedRender(options, kFolderFrom, kFolderTo, error);
      if (s < 0) state.SkipWithError(error.c_str());
      (threads == 1 ? one : all) += s;
    }
  }
  state.counters["one_thread_s"] = one;
  state.counters["workers_s"] = all;
  state.counters["speedup"] = one / all;
  state.counters["workers"] = host::WorkerCount(0);
}
BENCHMARK(BM_FrameFolderWorkers)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
