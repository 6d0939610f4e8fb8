// The look per output megapixel at the sizes a run meets (the capture size
// 1600 x 1200, the window's default 1066 x 800, a small 640 x 480 and a large
// 1920 x 1440), both looks, and the scanout plus the look as a shown frame
// costs it, and the look with 16-byte shuffles only and without shuffles.
// Compare the per_megapixel counters across sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "display/output.h"
#include "host/run/display_filter.h"
#include "pc/vga_scanout.h"
#include "state/intro.h"

namespace {

// A fake-truecolour screen (three lines per pixel, the default path) with a
// busy picture, so neither look meets flat colour.
struct LookRig {
  pc::Pc machine;
  q2::Intro intro{machine};
  std::unique_ptr<pc::Picture> picture = std::make_unique<pc::Picture>();

  LookRig() {
    intro.blocks.RayBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = q2::AllocSegment(intro.pc);
    q2::SetupFakeTruecolor(intro);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const uint32_t colour = (uint32_t{static_cast<uint8_t>(x * 3)} << 8) |
                                (uint32_t{static_cast<uint8_t>(y * 5 + x)} << 16) |
                                (uint32_t{static_cast<uint8_t>(x ^ y)} << 24);
        q2::StorePixel(intro.blocks.FrameBuffer, q2::PixelOffset(x, y), colour);
        q2::StorePixel(intro.blocks.RayBuffer, q2::PixelOffset(x, y), colour | 0x40);
      }
    }
    q2::PresentFakeTruecolor(intro);
    pc::Scanout(machine, *picture);
  }
};

// Time per output megapixel, next to the time per picture.
void CountMegapixels(benchmark::State& state, int width, int height) {
  const double megapixels = double{1e-6} * width * height;
  state.counters["per_megapixel"] =
      benchmark::Counter(megapixels * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Look(benchmark::State& state, host::Look look, int width, int height) {
  LookRig rig;
  host::DisplayFilter filter;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    filter.Apply(*rig.picture, look, width, height, out);
    benchmark::DoNotOptimize(out.data());
  }
  CountMegapixels(state, width, height);
}
BENCHMARK_CAPTURE(BM_Look, crt_640x480, host::Look::kCrt, 640, 480)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, crt_1066x800, host::Look::kCrt, 1066, 800)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, crt_1600x1200, host::Look::kCrt, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, crt_1920x1440, host::Look::kCrt, 1920, 1440)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, raw_640x480, host::Look::kRaw, 640, 480)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, raw_1066x800, host::Look::kRaw, 1066, 800)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, raw_1600x1200, host::Look::kRaw, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Look, raw_1920x1440, host::Look::kRaw, 1920, 1440)
    ->Unit(benchmark::kMicrosecond);

// The same with 16-byte shuffles only, as on a processor without 512-bit
// byte permutes, or without byte shuffles, as on one without SSSE3.
void BM_LookShuffling(benchmark::State& state, host::DisplayFilter::Shuffles shuffles,
                      host::Look look, int width, int height) {
  LookRig rig;
  host::DisplayFilter filter{shuffles};
  std::vector<uint8_t> out;
  for (auto _ : state) {
    filter.Apply(*rig.picture, look, width, height, out);
    benchmark::DoNotOptimize(out.data());
  }
  CountMegapixels(state, width, height);
}
BENCHMARK_CAPTURE(BM_LookShuffling, narrow_crt_1066x800, host::DisplayFilter::Shuffles::kNarrow,
                  host::Look::kCrt, 1066, 800)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookShuffling, narrow_crt_1600x1200, host::DisplayFilter::Shuffles::kNarrow,
                  host::Look::kCrt, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookShuffling, narrow_crt_1920x1440, host::DisplayFilter::Shuffles::kNarrow,
                  host::Look::kCrt, 1920, 1440)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookShuffling, without_crt_1066x800, host::DisplayFilter::Shuffles::kNever,
                  host::Look::kCrt, 1066, 800)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookShuffling, without_crt_1600x1200, host::DisplayFilter::Shuffles::kNever,
                  host::Look::kCrt, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LookShuffling, without_raw_1066x800, host::DisplayFilter::Shuffles::kNever,
                  host::Look::kRaw, 1066, 800)
    ->Unit(benchmark::kMicrosecond);

// A shown frame: the scanout of the screen, then the look.
void BM_ScanoutAndLook(benchmark::State& state, host::Look look, int width, int height) {
  LookRig rig;
  host::DisplayFilter filter;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    pc::Scanout(rig.machine, *rig.picture);
    filter.Apply(*rig.picture, look, width, height, out);
    benchmark::DoNotOptimize(out.data());
  }
  CountMegapixels(state, width, height);
}
BENCHMARK_CAPTURE(BM_ScanoutAndLook, crt_1066x800, host::Look::kCrt, 1066, 800)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScanoutAndLook, crt_320x1200, host::Look::kCrt, 320, 1200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
