#include "host/live/sdl_audio.h"

#include <dlfcn.h>

#include "host/live/frame_pacing.h"

namespace host {
namespace {

// ALSA reports a missing card or an unknown device through its default
// error handler, which writes to standard error. SDL loads the library at
// run time, so it is reached the same way; the handle stays open, so the
// handler stays in place for SDL's use of the library.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // no ALSA here: nothing to quiet
  if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(IgnoreAlsaError);
  }
}

}  // namespace

bool InitAudio() {
  QuietAlsa();
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

std::string AudioDeviceList() {
  std::string list;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) list += std::string(name) + "\n";
  }
  return list;
}

bool SdlAudio::Open(uint32_t rate_hz, const std::string& device) {
  if (device_ && rate_hz == rate_hz_) return true;
  Close();
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kAudioDeviceFrames;
  // No allowed changes: SDL converts to whatever the device needs.
  device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, nullptr, 0);
  if (!device_) return false;
  rate_hz_ = rate_hz;
  queued_bytes_ = 0;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudio::Queue(const std::vector<int16_t>& samples) {
  if (!device_ || samples.empty()) return;
  const auto bytes = static_cast<Uint32>(samples.size() * sizeof(int16_t));
  if (SDL_QueueAudio(device_, samples.data(), bytes) == 0) queued_bytes_ += bytes;
}

double SdlAudio::QueuedSeconds() const {
  if (!device_) return 0.0;
  return double(SDL_GetQueuedAudioSize(device_)) / 4.0 / rate_hz_;
}

double SdlAudio::TakenSeconds() const {
  if (!device_) return 0.0;
  const uint64_t queued = SDL_GetQueuedAudioSize(device_);
  return double(queued_bytes_ > queued ? queued_bytes_ - queued : 0) / 4.0 / rate_hz_;
}

}  // namespace host

namespace host {

void SdlAudio::SetPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

bool SdlAudio::Paused() const {
  return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PAUSED;
}

void SdlAudio::ClearQueue() {
  if (device_) SDL_ClearQueuedAudio(device_);
}

}  // namespace host
