// Music benchmarks: the whole embedded song rendered on the virtual clock
// (counter x_realtime: song seconds per wall-clock second), the same song
// rendered by openmpt123 to a WAV file for comparison, and the chip's mixer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "host/offline/music_render.h"
#include "state/intro.h"

namespace {

// The build embeds song.s3m when it exists, else the placeholder.
std::string EmbeddedSongPath() {
  const std::filesystem::path music =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "assets/music";
  return std::filesystem::exists(music / "song.s3m") ? music / "song.s3m"
                                                     : music / "placeholder.s3m";
}

void BM_RenderSongOnVirtualClock(benchmark::State& state) {
  double song_seconds = 0.0;
  for (auto _ : state) {
    std::ostringstream console;
    pc::PcConfig config{.console = pc::Console(console, false)};
    pc::Pc machine(config);
    q2::Intro intro(machine);
    const host::MusicRenderResult r = host::RenderMusic(machine, intro, {});
    if (!r.ok) state.SkipWithError(r.error.c_str());
    song_seconds += r.seconds;
    benchmark::DoNotOptimize(r.frames);
  }
  state.counters["x_realtime"] = benchmark::Counter(song_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSongOnVirtualClock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMptRenderSong(benchmark::State& state) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) {
    state.SkipWithError("openmpt123 is not installed");
    return;
  }
  const std::string out = std::filesystem::temp_directory_path() / "q2_bench_openmpt.wav";
  const std::string command =
      "openmpt123 --batch --quiet --no-details --force --samplerate 44100 --no-float -o '" + out +
      "' '" + EmbeddedSongPath() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("openmpt123 failed");
  }
  std::filesystem::remove(out);
}
BENCHMARK(BM_OpenMptRenderSong)->Unit(benchmark::kMillisecond)->UseRealTime();

// One second of output with 14 looping voices at full volume.
void BM_ChipMixFourteenVoices(benchmark::State& state) {
  pc::PortBus bus;
  pc::Gus gus;
  gus.Attach(bus, 0x220);
  gus.state.reset = pc::gf1::kResetRun | pc::gf1::kResetDacEnable;
  gus.state.mix_control = pc::gf1::kMixLineInOff;
  for (uint32_t a = 0; a < 4096; ++a) gus.Dram()[a] = static_cast<uint8_t>((a * 37) & 0xFF);
  for (int v = 0; v < 14; ++v) {
    pc::gf1::VoiceState& voice = gus.state.voices[v];
    voice.control = pc::gf1::kLoop;
    voice.start = 0;
    voice.end = 4000u << 10;
    voice.frequency = static_cast<uint16_t>(194 + 37 * v);
    voice.volume = 0xF000;
    voice.pan = static_cast<uint8_t>(v);
  }
  std::vector<int16_t> out;
  for (auto _ : state) {
    out.clear();
    gus.Render(44100, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ChipMixFourteenVoices)->Unit(benchmark::kMillisecond);

}  // namespace
