// The display paths per frame: an output pass plus the scanout the host does
// for every shown frame, and the crt filter at a large window size.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "display/output.h"
#include "display/vga_helpers.h"
#include "host/run/display_filter.h"
#include "pc/vga_scanout.h"
#include "state/intro.h"

namespace {

// A machine set up for one of the two display paths, with a test pattern in both buffers. The
// members initialise in declaration order, so machine has to stay ahead of intro, which is
// constructed from it.
struct DisplayRig {
  pc::Pc machine;
  q2::Intro intro{machine};
  std::unique_ptr<pc::Picture> picture = std::make_unique<pc::Picture>();

  explicit DisplayRig(bool hicolor) {
    intro.blocks.RayBuffer = q2::AllocSegment(intro.pc);
    intro.blocks.FrameBuffer = q2::AllocSegment(intro.pc);
    if (hicolor) {
      intro.settings.HiColorEnabled = 1;
      q2::SetupHiColor(intro);
    } else {
      q2::SetupFakeTruecolor(intro);
    }
    // Clears 64 KB of video memory: 0x4000 writes of four bytes, the last at offset 0xFFFC, so the
    // cast to 16 bits never wraps.
    for (uint32_t i = 0; i < 0x4000; ++i) machine.vram.CpuWrite32(static_cast<uint16_t>(4 * i), 0);
    // A busy picture that the fold keeps from going black: the RayBuffer
    // holds a steady colour pattern.
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        // The three colour bytes sit above an empty low byte, and each wraps at 256. At x = 100, y
        // = 50 they are 300 - 256 = 44, 350 - 256 = 94 and 100 ^ 50 = 86, which gives 0x565E2C00.
        const uint32_t colour = (uint32_t{static_cast<uint8_t>(x * 3)} << 8) |
                                (uint32_t{static_cast<uint8_t>(y * 5 + x)} << 16) |
                                (uint32_t{static_cast<uint8_t>(x ^ y)} << 24);
        q2::StorePixel(intro.blocks.FrameBuffer, q2::PixelOffset(x, y), colour);
        // Only the RayBuffer's copy has 0x40 in the low byte; the FrameBuffer's keeps 0 there.
        q2::StorePixel(intro.blocks.RayBuffer, q2::PixelOffset(x, y), colour | 0x40);
      }
    }
  }
};

// The rig is built before the loop, so its set-up is not timed. Its buffers are not refilled
// between iterations: each pass works on what the last one left.
void BM_PresentFakeTruecolorAndScanout(benchmark::State& state) {
  DisplayRig rig(false);
  for (auto _ : state) {
    q2::PresentFakeTruecolor(rig.intro);
    pc::Scanout(rig.machine, *rig.picture);
    benchmark::DoNotOptimize(rig.picture->rgb.data());
  }
}
BENCHMARK(BM_PresentFakeTruecolorAndScanout)->Unit(benchmark::kMicrosecond);

void BM_PresentHiColor16AndScanout(benchmark::State& state) {
  DisplayRig rig(true);
  for (auto _ : state) {
    q2::PresentHiColor16(rig.intro);
    pc::Scanout(rig.machine, *rig.picture);
    benchmark::DoNotOptimize(rig.picture->rgb.data());
  }
}
BENCHMARK(BM_PresentHiColor16AndScanout)->Unit(benchmark::kMicrosecond);

// The output pass without the scanout, to set against the combined figure above.
void BM_PresentFakeTruecolor(benchmark::State& state) {
  DisplayRig rig(false);
  for (auto _ : state) q2::PresentFakeTruecolor(rig.intro);
}
BENCHMARK(BM_PresentFakeTruecolor)->Unit(benchmark::kMicrosecond);

void BM_PresentHiColor16(benchmark::State& state) {
  DisplayRig rig(true);
  for (auto _ : state) q2::PresentHiColor16(rig.intro);
}
BENCHMARK(BM_PresentHiColor16)->Unit(benchmark::kMicrosecond);

void BM_Scanout(benchmark::State& state) {
  DisplayRig rig(false);
  // One output pass has to come first, because the rig leaves video memory cleared and the scanout
  // would otherwise read an empty screen. The loop then scans the same screen every time.
  q2::PresentFakeTruecolor(rig.intro);
  for (auto _ : state) {
    pc::Scanout(rig.machine, *rig.picture);
    benchmark::DoNotOptimize(rig.picture->rgb.data());
  }
}
BENCHMARK(BM_Scanout)->Unit(benchmark::kMicrosecond);

void BM_ScanoutHiColor(benchmark::State& state) {
  DisplayRig rig(true);
  q2::PresentHiColor16(rig.intro);
  for (auto _ : state) {
    pc::Scanout(rig.machine, *rig.picture);
    benchmark::DoNotOptimize(rig.picture->rgb.data());
  }
}
BENCHMARK(BM_ScanoutHiColor)->Unit(benchmark::kMicrosecond);

// Presents and scans out one picture ahead of the loop, so only the filter is timed. The filter
// and its output vector outlive the iterations, so storage gained in the first is there for the
// later ones.
void BM_Filter(benchmark::State& state, host::Look look, int width, int height) {
  DisplayRig rig(false);
  q2::PresentFakeTruecolor(rig.intro);
  pc::Scanout(rig.machine, *rig.picture);
  host::DisplayFilter filter;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    filter.Apply(*rig.picture, look, width, height, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK_CAPTURE(BM_Filter, crt_1600x1200, host::Look::kCrt, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, crt_640x480, host::Look::kCrt, 640, 480)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, raw_1600x1200, host::Look::kRaw, 1600, 1200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
