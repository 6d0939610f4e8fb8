// Renders on the machine's own clock: the music stays a function of the
// timer alone, every pass can be traced, and the capture takes the refresh
// that is on the screen at each capture moment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "host/offline/offline_renderer.h"
#include "host/run/frame_trace.h"
#include "pc/refresh_clock.h"
#include "support/run_process.h"

namespace host {
namespace {

using testing::ProcessResult;
using testing::ProgramPath;
using testing::ReadWholeFile;
using testing::RunProcess;
using testing::ScratchDir;
using ::testing::StartsWith;

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

// The built-in song rendered alone, and its sound chip trace, as the program
// rendered them before the program's work cost machine time. A change to the
// song itself changes these; nothing else may.
constexpr uint64_t kSongWavDigest = 0xebe9130d1d91774du;
constexpr uint64_t kSongTraceDigest = 0xba61a6cbf3d61d49u;

TEST(MachineTimeRender, SongWavAndItsSoundTraceStayByteIdentical) {
  ScratchDir dir;
  const ProcessResult r =
      RunProcess({ProgramPath(), "--render", dir / "song.wav", "--trace-sound", dir / "trace.log"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Fnv1a64(ReadWholeFile(dir / "song.wav")), kSongWavDigest);
  EXPECT_EQ(Fnv1a64(ReadWholeFile(dir / "trace.log")), kSongTraceDigest);
}

struct TraceLine {
  double machine_ms, scene_clock, ray_weight;
  long rays, ticks;
};

std::vector<TraceLine> ReadTrace(const std::string& text, std::string& header) {
  std::istringstream in(text);
  std::getline(in, header);
  std::vector<TraceLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TraceLine t{};
    fields >> t.machine_ms >> t.scene_clock >> t.ray_weight >> t.rays >> t.ticks;
    EXPECT_TRUE(fields && fields.eof()) << line;
    lines.push_back(t);
  }
  return lines;
}

// One line per pass in every render kind: machine time rising, the timer
// counting about a tick a millisecond of it, the scene clock following.
TEST(MachineTimeRender, TraceFramesWritesOneLinePerPassInEveryRenderKind) {
  for (const std::string output : {"still.png", "frames/", "part.wav", "song.wav"}) {
    ScratchDir dir;
    std::vector<std::string> args = {ProgramPath(), "--render", dir / output, "--trace-frames",
                                     dir / "passes.txt"};
    if (output != "song.wav") args.insert(args.end(), {"--from", "13", "--to", "13.2"});
    if (!output.ends_with(".wav")) args.insert(args.end(), {"--size", "64x48"});
    const ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exit_code, 0) << output << ": " << r.err;
    std::string header;
    const std::vector<TraceLine> lines = ReadTrace(ReadWholeFile(dir / "passes.txt"), header);
    EXPECT_EQ(header, kFrameTraceHeader) << output;
    EXPECT_THAT(header, StartsWith("#"));
    ASSERT_GT(lines.size(), 5u) << output;
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_GT(lines[i].machine_ms, lines[i - 1].machine_ms) << output << " line " << i;
      EXPECT_GE(lines[i].scene_clock, lines[i - 1].scene_clock) << output << " line " << i;
    }
    const TraceLine& last = lines.back();
    EXPECT_NEAR(double(last.ticks), last.machine_ms * 1.00015, 3.0) << output;
    if (output != "song.wav") {
      // From the first pass after the seek's (whose scene clock reached 13).
      EXPECT_GE(lines.front().scene_clock, 13.0) << output;
      EXPECT_LT(lines.front().scene_clock, 13.05) << output;
      EXPECT_GE(last.scene_clock, 13.2) << output;
      EXPECT_EQ(lines[3].ray_weight, 1.0) << output;
      EXPECT_GE(lines[3].rays, 100) << output;
    }
  }
}

// --vsync with a fast processor: every pass ends at a refresh (and the timer
// interrupt that falls there, about 25 us of port accesses) and traces the
// 400 rays of RaysMax, one refresh apart (the smooth regime).
TEST(MachineTimeRender, VsyncOnAFastProcessorMakesEveryPassOneRefresh) {
  ScratchDir dir;
  const ProcessResult r =
      RunProcess({ProgramPath(), "--render", dir / "part.wav", "--from", "13", "--to", "13.1",
                  "--cpu", "modern", "--vsync", "--trace-frames", dir / "passes.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string header;
  const std::vector<TraceLine> lines = ReadTrace(ReadWholeFile(dir / "passes.txt"), header);
  ASSERT_GT(lines.size(), 20u);
  const double refresh_ms = 1000.0 * 44900 / 3146875;
  // (The last pass ends in the program's Shutdown, before any wait.)
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].machine_ms - lines[i - 1].machine_ms, refresh_ms, 0.1) << "pass " << i;
    EXPECT_EQ(lines[i].rays, 400) << "pass " << i;
  }
}

// Keeps a hash of every frame's picture and the sound's length.
class FrameHashes final : public FrameSink {
 public:
  bool Begin(uint32_t rate, std::string&) override {
    rate_hz = rate;
    return true;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio, std::string&) override {
    hashes.push_back(Fnv1a64(std::string(picture.rgb.begin(), picture.rgb.end())));
    sound_frames += audio.size() / 2;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}
  // How often the picture differs from the frame before.
  size_t Changes() const {
    size_t n = 0;
    for (size_t i = 1; i < hashes.size(); ++i) n += hashes[i] != hashes[i - 1];
    return n;
  }
  std::vector<uint64_t> hashes;
  uint64_t sound_frames = 0;
  uint32_t rate_hz = 0;
};

struct Capture {
  FrameHashes frames;
  std::vector<TraceLine> passes;
};

Capture CaptureRange(double from, double to, uint32_t fps, bool every_refresh,
                     const pc::CpuModel* cpu = nullptr) {
  ScratchDir dir;
  Capture c;
  OfflineRun run;
  run.cpu = cpu;
  run.fps = fps;
  run.every_refresh = every_refresh;
  run.from = from;
  run.to = to;
  run.trace_frames_path = dir / "passes.txt";
  OfflineOutcome outcome = RunFramesOffline(run, c.frames);
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  // The trace is committed with the run's outputs.
  std::string error;
  EXPECT_TRUE(outcome.frames_trace.Commit(error)) << error;
  std::string header;
  c.passes = ReadTrace(ReadWholeFile(dir / "passes.txt"), header);
  return c;
}

// A raytraced frame stands on the screen for the nine or so refreshes its
// pass lasts: capturing every refresh gives each picture that many times,
// and the picture changes once a pass. The sound lasts as long as the frames.
TEST(MachineTimeRender, EveryRefreshShowsARaytracedFrameForAsLongAsItsPass) {
  const Capture c = CaptureRange(13.0, 13.5, 60, true);
  ASSERT_GT(c.passes.size(), 10u);
  // The frames begin within the seek's last pass: one pass more than the
  // passes traced after it span.
  const double seconds = (c.passes.back().machine_ms - c.passes.front().machine_ms) / 1000.0 *
                         double(c.passes.size()) / double(c.passes.size() - 1);
  const double refreshes = double(c.frames.hashes.size());
  EXPECT_NEAR(refreshes / seconds, 3146875.0 / 44900.0, 4.0);
  EXPECT_NEAR(double(c.frames.Changes()), double(c.passes.size()), 3.0);
  EXPECT_NEAR(double(c.frames.sound_frames) / c.frames.rate_hz, refreshes * 44900.0 / 3146875.0,
              0.01);
}

// Where passes are shorter than a refresh (the plasma on a Pentium), the
// monitor shows only the last one finished before each refresh: at most one
// change a refresh.
TEST(MachineTimeRender, PassesShorterThanARefreshShowOnlyTheLastOneBeforeIt) {
  const Capture c = CaptureRange(18.5, 18.6, 60, true, pc::FindCpuModel("pentium-100"));
  ASSERT_GT(c.frames.hashes.size(), 10u);
  EXPECT_LE(c.frames.Changes(), c.frames.hashes.size());
  EXPECT_GT(c.passes.size(), c.frames.hashes.size());  // more passes than refreshes
  EXPECT_GT(c.frames.Changes(), c.frames.hashes.size() / 2);
}

TEST(MachineTimeRender, SixtyFramesASecondRepeatTheRefreshOnTheScreen) {
  const Capture c = CaptureRange(13.0, 13.5, 60, false);
  const double seconds = double(c.frames.hashes.size()) / 60.0;
  EXPECT_NEAR(double(c.frames.sound_frames) / c.frames.rate_hz, seconds, 1.0 / 60);
  // Raytraced passes last about 130 ms: about eight frames of each picture.
  EXPECT_NEAR(double(c.frames.hashes.size()) / (c.frames.Changes() + 1), 130.0 / (1000.0 / 60),
              2.0);
}

}  // namespace
}  // namespace host
