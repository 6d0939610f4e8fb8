/*
 * Plays the song by stepping the machine clock from interrupt to interrupt. The sound gathers in
 * machine.audio and goes to the WAV writer in pieces through one reused chunk. The song's end, the
 * time limit, a failed write or the stop flag ends the loop, and then the music is taken down.
 */
#include "host/offline/music_render.h"

#include <algorithm>

#include "driver/divide_guard.h"
#include "host/output/wav_writer.h"
#include "music/music.h"
#include "state/intro.h"

namespace host {
namespace {

constexpr uint64_t kFlushFrames = 44100;  // write about once a second of sound

void StartTheMusic(q2::Intro& intro) {
  q2::InstallDivideGuard(intro);
  q2::DetectCard(intro);
  q2::ResetCard(intro);
  q2::InitPlayer(intro);
  q2::LoadModule(intro);
}

}  // namespace

MusicRenderResult RenderMusic(pc::Pc& machine, q2::Intro& intro,
                              const MusicRenderOptions& options) {
  MusicRenderResult result;
  StartTheMusic(intro);
  if (intro.music.ModuleLoadFailed) {
    result.error = "the module cannot be played (more than 10 channels)";
    return result;
  }
  q2::StartMusic(intro);
  const uint64_t start = machine.clock.SoundTime();
  // Drops sound made during start-up, so the output begins at start.
  machine.audio.samples.clear();
  const double limit_seconds = options.to_seconds > 0.0 ? options.to_seconds : kSafetyStopSeconds;
  const uint64_t end = start + pc::MachineClock::FromSeconds(limit_seconds);
  WavWriter wav;
  if (!options.wav_path.empty() &&
      !wav.Open(options.wav_path, machine.audio.rate_hz, 2, result.error)) {
    return result;
  }
  std::vector<int16_t> chunk;
  bool written = true;
  auto flush = [&] {
    machine.audio.TakeAll(chunk);
    result.frames += chunk.size() / 2;
    if (!options.wav_path.empty()) written = wav.Append(chunk);
  };
  bool stopped = false;
  while (!intro.music.SongEnded && machine.clock.SoundTime() < end && written) {
    if (options.stop && *options.stop) {
      stopped = true;
      break;
    }
    // One clock past the next interrupt, so that the step covers it, but no further than end.
    const uint64_t next = std::min(machine.pit.NextInterruptAt() + 1, end);
    machine.clock.AdvanceTo(machine, next);
    if (machine.audio.Frames() >= kFlushFrames) flush();
  }
  if (written) flush();
  result.song_ended = intro.music.SongEnded != 0;
  result.rate_hz = machine.audio.rate_hz;
  result.seconds = static_cast<double>(machine.clock.SoundTime() - start) / pc::MachineClock::kHz;
  // With no limit given, only the safety stop can get here with the song unfinished.
  if (!result.song_ended && options.to_seconds <= 0.0 && written && !stopped) {
    result.warnings.push_back(kSafetyStopWarning);
  }
  q2::StopMusic(intro);
  q2::UnloadModule(intro);
  q2::RemoveDivideGuard(intro);
  // Closed before stopped is looked at: an interrupted render closes its file too, and a close
  // error is reported ahead of "interrupted".
  if (!options.wav_path.empty() && !wav.Close(result.error)) return result;
  if (stopped) {
    result.error = "interrupted";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace host
