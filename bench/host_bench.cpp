// Host speed: offline frames per second for each part of the timeline (the
// program's frame plus the raw 320 x 400 scanout, no encoding), the whole
// presentation at 60 frames a second, and the host's share of one live frame
// at the defaults (CRT look at the default window size, shown through SDL).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/live/sdl_window.h"
#include "host/offline/offline_renderer.h"
#include "host/run/display_filter.h"

namespace {

// Scans out and filters every frame at 320 x 400, as a raw PNG render would
// before compressing.
class RawFrames final : public host::FrameSink {
 public:
  bool Begin(uint32_t, std::string&) override { return true; }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>&, std::string&) override {
    filter_.Apply(picture, host::Look::kRaw, pc::Picture::kWidth, pc::Picture::kHeight, rgb_);
    last = picture;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}
  pc::Picture last;

 private:
  host::DisplayFilter filter_;
  std::vector<uint8_t> rgb_;
};

void OfflineFrames(benchmark::State& state, double from, double to) {
  uint64_t frames = 0;
  for (auto _ : state) {
    RawFrames sink;
    host::OfflineRun run;
    run.fps = 60;
    run.from = from;
    if (to > 0) run.to = to;
    const host::OfflineOutcome outcome = host::RunFramesOffline(run, sink);
    if (!outcome.error.empty()) state.SkipWithError(outcome.error.c_str());
    frames += outcome.frames;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Each part of the timeline, in scene time.
BENCHMARK_CAPTURE(OfflineFrames, Opening, 0.0, 4.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, Tunnel, 4.0, 8.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, GroundPlane, 8.0, 12.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, Rings, 12.5, 15.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, ShadedWarps, 15.0, 17.75)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, PlasmaGreetings, 17.75, 21.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OfflineFrames, BallAndPillars, 21.0, 25.0)->Unit(benchmark::kMillisecond);

// The whole song at 60 frames a second (target: under 30 s on one core).
void BM_OfflineWholePresentation(benchmark::State& s) {
  OfflineFrames(s, 0, 0);
}
BENCHMARK(BM_OfflineWholePresentation)->Unit(benchmark::kSecond)->Iterations(1);

// The same frame's scanout and CRT filter alone, without SDL.
void BM_LiveFrameScanoutAndFilter(benchmark::State& state) {
  RawFrames sink;
  host::OfflineRun run;
  run.from = 18.4;
  run.to = 18.5;
  host::RunFramesOffline(run, sink);
  const host::ViewRect size = host::DefaultWindowSize(1920, 1080);
  std::vector<uint8_t> rgb;
  host::DisplayFilter filter;
  for (auto _ : state) {
    filter.Apply(sink.last, host::Look::kCrt, size.width, size.height, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_LiveFrameScanoutAndFilter)->Unit(benchmark::kMillisecond);

// One live frame's host work at the defaults: the CRT look's pass, SDL's
// upload, the scale to the default window size (two scales of 400 lines)
// and the present, with SDL's offscreen video driver. Two pictures take
// turns: the window does nothing for a picture like the one it shows.
void BM_LiveFrameShow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  RawFrames sink, other;
  host::OfflineRun run;
  run.from = 18.4;
  run.to = 18.5;
  host::RunFramesOffline(run, sink);
  run.to = 18.45;
  host::RunFramesOffline(run, other);
  {
    host::SdlWindow window;
    std::string error;
    if (!window.Open(false, host::Look::kCrt, error)) {
      state.SkipWithError(error.c_str());
    } else {
      // The default size on a desktop of 1080 lines or more.
      const host::ViewRect size = host::DefaultWindowSize(1920, 1080);
      window.Resize(size.width, size.height);
      bool turn = false;
      for (auto _ : state) {
        window.Show(turn ? other.last : sink.last);
        turn = !turn;
      }
      state.SetLabel(window.RendererName());
      state.counters["width"] = window.ShownRect().width;
      state.counters["height"] = window.ShownRect().height;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_LiveFrameShow)->Unit(benchmark::kMillisecond);

}  // namespace
