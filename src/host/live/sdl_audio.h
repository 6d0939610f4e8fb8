#pragma once
// The live sound: an SDL audio device at the chip's rate, fed from the main
// thread with finished samples (SDL's queue; no callback runs our code).
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Starts SDL's audio subsystem with the sound libraries' own console
// messages turned off: when no device opens, the program says so in one
// line of its own. False when SDL has no audio at all.
bool InitAudio();
// The output devices SDL's audio driver offers, a name a line (what
// --audio-device help prints).
std::string AudioDeviceList();

class SdlAudio {
 public:
  SdlAudio() = default;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio() { Close(); }

  // Opens (or, at a new rate, reopens) the device named (empty: the
  // default one); false when there is none.
  bool Open(uint32_t rate_hz, const std::string& device = {});
  void Close();
  bool IsOpen() const { return device_ != 0; }
  SDL_AudioDeviceID Id() const { return device_; }
  uint32_t RateHz() const { return rate_hz_; }
  void Queue(const std::vector<int16_t>& samples);
  double QueuedSeconds() const;
  // A paused device plays silence and keeps what is queued.
  void SetPaused(bool paused);
  bool Paused() const;
  void ClearQueue();
  // The sound the device has taken from the queue since it opened.
  double TakenSeconds() const;

 private:
  SDL_AudioDeviceID device_ = 0;
  uint32_t rate_hz_ = 0;
  uint64_t queued_bytes_ = 0;  // handed to the queue since the device opened
};

}  // namespace host
