/*
 * Plays interleaved 16-bit stereo by queueing it on an SDL device. Without an open device, Queue
 * drops its samples and QueuedSeconds gives 0.
 */
#include "host/sdl_audio.h"

#include "host/frame_pacing.h"

namespace host {

bool SdlAudio::Open(uint32_t rate_hz) {
  if (device_ && rate_hz == rate_hz_) return true;
  Close();
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kAudioDeviceFrames;
  // No allowed changes: SDL converts to whatever the device needs.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!device_) return false;
  rate_hz_ = rate_hz;
  // SDL opens a device paused, so without this call the queue would never drain.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudio::Queue(const std::vector<int16_t>& samples) {
  if (!device_ || samples.empty()) return;
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

double SdlAudio::QueuedSeconds() const {
  if (!device_) return 0.0;
  // A stereo frame is 4 bytes: 176,400 queued bytes at 44,100 Hz are 1 second.
  return double(SDL_GetQueuedAudioSize(device_)) / 4.0 / rate_hz_;
}

}  // namespace host
