// Save states: a run restored into a fresh machine goes on exactly as the
// run that was never interrupted, and a damaged or foreign state is refused
// in one line.
#include "driver/save_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "driver/startup.h"
#include "pc/state_stream.h"
#include "pc/vga_scanout.h"
#include "state/intro.h"

namespace q2 {
namespace {

// The Pause key's make and break bytes; its first three toggle the pause.
const std::vector<uint8_t> kPauseKey = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

// What one pass of the main loop made: everything a front end takes from
// the machine, as digests.
struct PassOutput {
  uint64_t machine_time = 0;
  uint64_t video_memory = 0;  // the four planes after the pass
  uint64_t pictures = 0;      // every refresh's scanout during the pass
  uint64_t sound = 0;         // the samples produced during the pass
  uint64_t chip_trace = 0;    // the chip's port accesses during the pass
  uint64_t refreshes = 0;
  bool ended = false;
  bool operator==(const PassOutput&) const = default;
};

uint64_t Fold(uint64_t hash, uint64_t v) {
  for (int i = 0; i < 8; ++i) hash = (hash ^ static_cast<uint8_t>(v >> (8 * i))) * 0x100000001B3ULL;
  return hash;
}

// One machine running the program, with its outputs recorded pass by pass.
class Run {
 public:
  explicit Run(const pc::CpuModel& cpu, bool sound_card = true, bool vsync = false) {
    pc::PcConfig config{.console = pc::Console(console_, false)};
    config.cpu = &cpu;
    config.sound_card = sound_card;
    config.wait_for_retrace = vsync;
    machine_ = std::make_unique<pc::Pc>(config);
    intro_ = std::make_unique<Intro>(*machine_);
    machine_->gus.observer = [this](const pc::GusPortAccess& a) {
      trace_ = Fold(trace_, (uint64_t{intro_->music.TimerTickCount} << 32) |
                                (uint64_t{a.write} << 31) | (uint64_t{a.width} << 24) | a.port);
      trace_ = Fold(trace_, a.value);
    };
    machine_->hooks.refresh = [this](const pc::Pc& pc, uint64_t index, uint64_t time) {
      if (!recording_) return;  // the pictures of passes nobody compares cost time only
      pc::Scanout(pc, picture_);
      pictures_ = pc::Fnv1a64(picture_.rgb, Fold(Fold(pictures_, index), time));
      ++refreshes_;
    };
  }

  void Start() {
    Startup(*intro_, {});
    machine_->StartupDone();
  }

  // Runs one pass; Record() says what it made.
  void Pass() {
    trace_ = pictures_ = pc::kFnvOffsetBasis;
    refreshes_ = 0;
    try {
      RunPass(*intro_);
    } catch (const pc::ProgramExit&) {
      ended_ = true;
    }
    machine_->audio.TakeAll(samples_);  // as a front end takes them, pass by pass
  }

  PassOutput RecordedPass() {
    recording_ = true;
    Pass();
    recording_ = false;
    PassOutput out{.machine_time = machine_->Now(),
                   .pictures = pictures_,
                   .chip_trace = trace_,
                   .refreshes = refreshes_,
                   .ended = ended_};
    out.video_memory = pc::kFnvOffsetBasis;
    for (const auto& plane : machine_->vram.Planes())
      out.video_memory = pc::Fnv1a64(plane, out.video_memory);
    out.sound = pc::Fnv1a64(std::span(reinterpret_cast<const uint8_t*>(samples_.data()),
                                      samples_.size() * sizeof(int16_t)));
    return out;
  }

  // Passes until the picture shows scene time t (or the program ends).
  void RunTo(double t) {
    while (!ended_ && intro_->loop.SceneClock < t) Pass();
  }

  void Press(const std::vector<uint8_t>& bytes) {
    for (const uint8_t b : bytes) machine_->PressKeyByte(b);
  }

  Intro& intro() { return *intro_; }
  bool Ended() const { return ended_; }
  std::string Console() const { return console_.str(); }

 private:
  std::ostringstream console_;
  std::unique_ptr<pc::Pc> machine_;
  std::unique_ptr<Intro> intro_;
  pc::Picture picture_;
  std::vector<int16_t> samples_;
  uint64_t trace_ = 0, pictures_ = 0, refreshes_ = 0;
  bool ended_ = false;
  bool recording_ = false;
};

// A moment to save at, and what happens in the passes after it: keys pressed
// before a given pass (the same in both runs).
struct Moment {
  const char* name;
  double scene_time;
  int passes;              // recorded after the save (fewer if the program ends)
  bool pause_before_save;  // the Pause key pressed, and a few passes run, before saving
  int unpause_at = -1;     // the Pause key again before this pass after the save
  bool must_end = false;   // the program ends within the passes
};

const std::vector<Moment> kShowMoments = {
    {"within raytraced set 0, mid-ray-pass", 3.3, 24, false},
    {"mid-fade of the tunnel", 9.0, 24, false},
    {"within raytraced set 1", 14.5, 24, false},
    {"while paused", 16.0, 24, true, 12},
    {"during a greeting", 18.6, 24, false},
    {"within raytraced set 2", 23.5, 24, false},
    {"just before the song's end", 27.8, 400, false, -1, true},
};

// Early in the show, so the fastest processor (which makes many short
// passes) gets there soon.
const std::vector<Moment> kEarlyMoments = {
    {"within raytraced set 0, early", 1.2, 16, false},
    {"while paused, early", 2.0, 16, true, 8},
};

// Runs the show through the moments; at each, saves, records the passes
// after it, restores into a fresh machine and checks that it makes the same
// passes and ends in the same state, byte for byte.
void CheckRoundTrips(const pc::CpuModel& cpu, const std::vector<Moment>& moments) {
  Run original(cpu);
  original.Start();
  for (const Moment& m : moments) {
    SCOPED_TRACE(std::string(cpu.name) + ", " + m.name);
    original.RunTo(m.scene_time);
    ASSERT_FALSE(original.Ended());
    if (m.pause_before_save) {
      original.Press(kPauseKey);
      for (int i = 0; i < 4; ++i) original.Pass();
      ASSERT_EQ(original.intro().music.MusicPaused, 1);
    }
    const std::vector<uint8_t> state = SaveState(original.intro());
    const size_t console_before = original.Console().size();

    std::vector<PassOutput> expected;
    for (int i = 0; i < m.passes && !original.Ended(); ++i) {
      if (i == m.unpause_at) original.Press(kPauseKey);
      expected.push_back(original.RecordedPass());
    }
    ASSERT_EQ(original.Ended(), m.must_end);
    const std::vector<uint8_t> expected_end =
        SaveState(original.intro(), StateCompression::kStored);

    Run restored(cpu);
    ASSERT_EQ(RestoreState(state, restored.intro()), "");
    // Everything saved was put back: saving again gives the same bytes.
    ASSERT_TRUE(SaveState(restored.intro()) == state) << "the restored machine saves another state";
    for (size_t i = 0; i < expected.size(); ++i) {
      if (static_cast<int>(i) == m.unpause_at) restored.Press(kPauseKey);
      const PassOutput got = restored.RecordedPass();
      ASSERT_EQ(got, expected[i]) << "first difference in pass " << i << " after the save";
    }
    EXPECT_EQ(restored.Ended(), original.Ended());
    EXPECT_EQ(restored.Console(), original.Console().substr(console_before));
    EXPECT_TRUE(SaveState(restored.intro(), StateCompression::kStored) == expected_end)
        << "the states after the passes differ";
  }
}

TEST(SaveStateRoundTrip, RestoredRunsMatchTheUninterruptedShowAtEveryKindOfMoment) {
  CheckRoundTrips(pc::DefaultCpuModel(), kShowMoments);
}

class SaveStatePresets : public ::testing::TestWithParam<const pc::CpuModel*> {};

TEST_P(SaveStatePresets, RestoredRunMatchesTheUninterruptedOne) {
  CheckRoundTrips(*GetParam(), kEarlyMoments);
}

std::vector<const pc::CpuModel*> EveryPreset() {
  std::vector<const pc::CpuModel*> models;
  for (const pc::CpuModel& m : pc::CpuModels()) models.push_back(&m);
  return models;
}

INSTANTIATE_TEST_SUITE_P(EveryCpu, SaveStatePresets, ::testing::ValuesIn(EveryPreset()),
                         [](const auto& info) {
                           std::string name(info.param->name);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace q2
