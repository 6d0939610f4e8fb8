#pragma once
// Renders the music to a WAV file on the virtual clock, without a display:
// the music's start-up (divide guard, card, player, module), StartMusic, then
// the machine clock advanced interrupt by interrupt until the sequencer sets
// SongEnded, or the --to limit, or (without a limit) a 30-minute safety stop
// for songs that never end. The file is 16-bit stereo at the chip's rate.
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {
class Pc;
}
namespace q2 {
struct Intro;
}

namespace host {

inline constexpr double kSafetyStopSeconds = 30 * 60;
// The warning of every offline render that reaches the safety stop.
inline constexpr const char* kSafetyStopWarning =
    "warning: the song did not end within 30 minutes (a pattern loop that never ends?); the "
    "render stops there";

struct MusicRenderOptions {
  std::string wav_path;     // empty: render without writing (benchmarks)
  double to_seconds = 0.0;  // > 0: stop at this song time
  // Set (by a signal handler) to stop with the error "interrupted"; optional.
  const volatile std::sig_atomic_t* stop = nullptr;
};

struct MusicRenderResult {
  bool ok = false;
  std::string error;                  // one line when !ok
  std::vector<std::string> warnings;  // e.g. the safety stop
  uint64_t frames = 0;
  uint32_t rate_hz = 0;
  double seconds = 0.0;  // song time rendered
  bool song_ended = false;
};

// intro must be fresh on machine; set intro.music.Module first to render
// another module than the embedded one.
MusicRenderResult RenderMusic(pc::Pc& machine, q2::Intro& intro, const MusicRenderOptions& options);

}  // namespace host
