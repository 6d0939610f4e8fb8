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
class ShowRun {
 public:
  explicit ShowRun(const pc::CpuModel& cpu, bool sound_card = true, bool vsync = false) {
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

  void Start(const std::vector<std::string>& args = {}) {
    Startup(*intro_, args);
    machine_->StartupDone();
  }

  // Runs one pass; Record() says what it made.
  void Pass() {
    ++passes_;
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
  // (Start-up leaves SceneClock at 10 until the first pass sets it.)
  void RunTo(double t) {
    while (!ended_ && (passes_ == 0 || intro_->loop.SceneClock < t)) Pass();
  }

  std::string Restore(const std::vector<uint8_t>& state) {
    ended_ = false;
    return RestoreState(state, *intro_);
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
  uint64_t passes_ = 0;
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
void CheckRoundTrips(const pc::CpuModel& cpu, const std::vector<Moment>& moments,
                     const std::vector<std::string>& args = {}) {
  ShowRun original(cpu);
  original.Start(args);
  for (const Moment& m : moments) {
    SCOPED_TRACE(std::string(cpu.name) + ", " + m.name);
    original.RunTo(m.scene_time);
    ASSERT_FALSE(original.Ended());
    ASSERT_LT(original.intro().loop.SceneClock, m.scene_time + 0.25) << "not at the moment";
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

    const std::string expected_console = original.Console().substr(console_before);

    const auto replay = [&](ShowRun& run, size_t console_from) {
      ASSERT_EQ(run.Restore(state), "");
      // Everything saved was put back: saving again gives the same bytes.
      ASSERT_TRUE(SaveState(run.intro()) == state) << "the restored machine saves another state";
      for (size_t i = 0; i < expected.size(); ++i) {
        if (static_cast<int>(i) == m.unpause_at) run.Press(kPauseKey);
        const PassOutput got = run.RecordedPass();
        ASSERT_EQ(got, expected[i]) << "first difference in pass " << i << " after the save";
      }
      EXPECT_EQ(run.Ended(), m.must_end);
      EXPECT_EQ(run.Console().substr(console_from), expected_console);
      EXPECT_TRUE(SaveState(run.intro(), StateCompression::kStored) == expected_end)
          << "the states after the passes differ";
    };
    {
      SCOPED_TRACE("restored into a fresh machine");
      ShowRun fresh(cpu);
      replay(fresh, 0);
    }
    {
      // As a seek back does: the machine that ran on goes back to the moment
      // and through the same passes again, to where it was.
      SCOPED_TRACE("restored into the machine that ran on");
      replay(original, original.Console().size());
    }
  }
}

TEST(SaveStateRoundTrip, RestoredRunsMatchTheUninterruptedShowAtEveryKindOfMoment) {
  CheckRoundTrips(pc::DefaultCpuModel(), kShowMoments);
}

// The HiColor paths: the DAC's hidden command register and 16- or 15-bit
// pixels, with the options kept in the state.
TEST(SaveStateRoundTrip, RestoredHiColorRunsMatchTheUninterruptedOnes) {
  CheckRoundTrips(pc::DefaultCpuModel(), kEarlyMoments, {"-hc"});
  CheckRoundTrips(pc::DefaultCpuModel(), kEarlyMoments, {"-hc15", "-nofog", "-rmax", "200"});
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

// A state of the show a little way in, saved once for the refusal tests.
class SaveStateRefusal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ShowRun run(pc::DefaultCpuModel());
    run.Start();
    run.RunTo(0.5);
    packed_ = new std::vector<uint8_t>(SaveState(run.intro()));
    stored_ = new std::vector<uint8_t>(SaveState(run.intro(), StateCompression::kStored));
  }
  static void TearDownTestSuite() {
    delete packed_;
    delete stored_;
  }

  // Restores into a fresh machine; the refusal is one line, and a state
  // refused before its payload is read leaves the machine as it was.
  static std::string Refusal(const std::vector<uint8_t>& state, ShowRun& into) {
    const std::vector<uint8_t> before = SaveState(into.intro(), StateCompression::kStored);
    const std::string error = RestoreState(state, into.intro());
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (error.find("damaged (its digest") != std::string::npos ||
        error.find("saved ") != std::string::npos || error.find("not a save state") == 0) {
      EXPECT_TRUE(SaveState(into.intro(), StateCompression::kStored) == before)
          << "a refused state changed the machine";
    }
    return error;
  }
  static std::string Refusal(const std::vector<uint8_t>& state) {
    ShowRun fresh(pc::DefaultCpuModel());
    return Refusal(state, fresh);
  }

  // Where the header's fields are: the processor's name has its length at 20.
  static size_t DigestOffset(const std::vector<uint8_t>& state) { return 70 + state[20]; }
  // A stored state with its payload replaced and its lengths and digest made
  // to match, as a careful forger would.
  static std::vector<uint8_t> Resealed(const std::vector<uint8_t>& state,
                                       const std::vector<uint8_t>& payload) {
    const size_t digest_at = DigestOffset(state);
    std::vector<uint8_t> out(state.begin(), state.begin() + static_cast<ptrdiff_t>(digest_at));
    for (size_t at : {digest_at - 16, digest_at - 8}) {
      for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<uint8_t>(uint64_t{payload.size()} >> (8 * i));
    }
    const uint64_t digest = pc::StateDigest(payload, pc::StateDigest(out));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(digest >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }
  static std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& state) {
    return {state.begin() + static_cast<ptrdiff_t>(DigestOffset(state) + 8), state.end()};
  }

  static std::vector<uint8_t>* packed_;
  static std::vector<uint8_t>* stored_;
};
std::vector<uint8_t>* SaveStateRefusal::packed_ = nullptr;
std::vector<uint8_t>* SaveStateRefusal::stored_ = nullptr;

TEST_F(SaveStateRefusal, EveryFlippedByteIsCaught) {
  for (const std::vector<uint8_t>* state : {packed_, stored_}) {
    // Every byte of the header, then bytes spread over the payload.
    std::vector<size_t> positions;
    for (size_t i = 0; i < DigestOffset(*state) + 8; ++i) positions.push_back(i);
    for (size_t i = DigestOffset(*state) + 8; i < state->size(); i += state->size() / 97)
      positions.push_back(i);
    positions.push_back(state->size() - 1);
    for (const size_t at : positions) {
      std::vector<uint8_t> damaged = *state;
      damaged[at] ^= 0x10;
      SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(state->size()));
      Refusal(damaged);
    }
  }
}

TEST_F(SaveStateRefusal, DamagedPayloadSaysSo) {
  std::vector<uint8_t> damaged = *packed_;
  damaged[damaged.size() / 2] ^= 0x01;
  EXPECT_EQ(Refusal(damaged), "the state is damaged (its digest does not match)");
}

TEST_F(SaveStateRefusal, TruncatedStatesAreRefused) {
  const size_t header = DigestOffset(*packed_) + 8;
  struct {
    size_t length;
    const char* error;
  } cases[] = {
      {0, "not a save state of this program"},
      {7, "not a save state of this program"},
      {10, "the state is truncated"},
      {header - 1, "the state is truncated"},
      {header, "the state is truncated"},
      {packed_->size() / 2, "the state is truncated"},
      {packed_->size() - 1, "the state is truncated"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> cut(packed_->begin(),
                                   packed_->begin() + static_cast<ptrdiff_t>(c.length));
    EXPECT_EQ(Refusal(cut), c.error) << c.length << " bytes";
  }
}

TEST_F(SaveStateRefusal, StatesOfAnotherVersionOrBuildAreRefused) {
  std::vector<uint8_t> other_version = *packed_;
  other_version[8] = static_cast<uint8_t>(kSaveStateFormat + 1);
  EXPECT_EQ(Refusal(other_version), "this state was saved by another version (state format " +
                                        std::to_string(kSaveStateFormat + 1) +
                                        ", this program reads format " +
                                        std::to_string(kSaveStateFormat) + ")");
  std::vector<uint8_t> other_build = *packed_;
  other_build[12] ^= 0xFF;
  EXPECT_EQ(Refusal(other_build).rfind("this state was saved by another build (build ", 0), 0u);
}

TEST_F(SaveStateRefusal, StatesOfAnotherMachineAreRefused) {
  ShowRun other_cpu(pc::CpuModels()[1]);
  EXPECT_EQ(Refusal(*packed_, other_cpu),
            "this state was saved for another processor (486dx-33; this machine has 386dx-33)");
  ShowRun mute(pc::DefaultCpuModel(), false);
  EXPECT_EQ(Refusal(*packed_, mute),
            "this state was saved for another machine (the sound card at 0x220; this one has no "
            "sound card)");
  ShowRun vsync(pc::DefaultCpuModel(), true, true);
  EXPECT_EQ(Refusal(*packed_, vsync),
            "this state was saved on a machine that does not wait for the retrace (no --vsync)");
}

TEST_F(SaveStateRefusal, StateOfAnotherModuleIsRefused) {
  const ModuleImage& embedded = EmbeddedModule();
  ModuleImageData other;
  other.first_block.assign(embedded.first_block, embedded.first_block + embedded.first_block_size);
  other.second_block.assign(embedded.second_block,
                            embedded.second_block + embedded.second_block_size);
  other.layout = embedded;
  other.second_block[5] ^= 1;  // a cell of pattern 0
  const ModuleImage image = other.View();
  ShowRun run(pc::DefaultCpuModel());
  run.intro().music.Module = &image;
  EXPECT_EQ(Refusal(*packed_, run), "this state was saved playing another module");
}

TEST_F(SaveStateRefusal, ResealedMalformedPayloadsAreRefused) {
  const std::vector<uint8_t> payload = PayloadOf(*stored_);
  const std::vector<uint8_t> short_payload(payload.begin(), payload.end() - 3);
  EXPECT_EQ(Refusal(Resealed(*stored_, short_payload)), "the state is truncated");
  std::vector<uint8_t> long_payload = payload;
  long_payload.push_back(0);
  EXPECT_EQ(Refusal(Resealed(*stored_, long_payload)),
            "the state is damaged (bytes left over after its end)");
  std::vector<uint8_t> wrong_section = payload;
  wrong_section[0] = 'X';  // the processor's section mark
  EXPECT_EQ(Refusal(Resealed(*stored_, wrong_section)),
            "the state is damaged (expected its CPU  section)");
  // The resealing itself is sound: the untouched payload restores.
  ShowRun fresh(pc::DefaultCpuModel());
  EXPECT_EQ(RestoreState(Resealed(*stored_, payload), fresh.intro()), "");
}

TEST(SaveState, NoStateIsTakenInsideAPass) {
  ShowRun run(pc::DefaultCpuModel());
  run.Start();
  std::vector<size_t> sizes;
  run.intro().pc.hooks.end_of_frame = [&](pc::Pc&) {
    sizes.push_back(SaveState(run.intro()).size());
  };
  run.intro().pc.hooks.alarm = [&](pc::Pc&) { sizes.push_back(SaveState(run.intro()).size()); };
  run.intro().pc.clock.SetAlarm(run.intro().pc, 1000);
  run.RunTo(0.1);
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes.front(), 0u) << "taken from the alarm, inside a pass";
  EXPECT_GT(sizes.back(), 0u) << "taken at the end of a pass, outside every event";
}

TEST_F(SaveStateRefusal, HeaderTellsTheMomentWithoutRestoring) {
  ShowRun fresh(pc::DefaultCpuModel());
  StateMoment moment;
  ASSERT_EQ(CheckState(*packed_, fresh.intro(), moment), "");
  EXPECT_GE(moment.scene_clock, 0.5f);
  EXPECT_GT(moment.machine_time, 0u);
  ShowRun restored(pc::DefaultCpuModel());
  ASSERT_EQ(RestoreState(*packed_, restored.intro()), "");
  EXPECT_EQ(moment.machine_time, restored.intro().pc.Now());
  EXPECT_EQ(moment.scene_clock, restored.intro().loop.SceneClock);
}

}  // namespace
}  // namespace q2
