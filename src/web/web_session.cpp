#include "web/web_session.h"

#include "host/frame_clock.h"
#include "host/key_mapping.h"
#include "host/song_seek.h"
#include "pc/pc.h"
#include "state/intro.h"

namespace web {
namespace {

constexpr uint8_t kEscapePress = 0x01;
constexpr uint8_t kEscapeRelease = 0x81;

// Options that name files or the offline renderer have no meaning in a page.
bool Unsupported(const host::HostOptions& o, std::string& error) {
  if (o.Offline()) {
    error = "--render is not available in the browser";
  } else if (!o.module_path.empty()) {
    error = "--module is not available in the browser";
  } else if (!o.trace_sound_path.empty()) {
    error = "--trace-sound is not available in the browser";
  } else if (o.size) {
    error = "--size is not available in the browser (the page fits the picture to the window)";
  } else if (!o.trace_frames_path.empty()) {
    error = "--trace-frames is not available in the browser";
  }
  return !error.empty();
}

}  // namespace

WebSession::WebSession() : kept_(std::make_unique<std::array<ShownFrame, kKeptFrames>>()) {}

WebSession::~WebSession() = default;

uint32_t WebSession::RateHz() const {
  return machine_ ? machine_->audio.rate_hz : pc::MachineClock::kSilentRateHz;
}

bool WebSession::Start(const std::vector<std::string>& args, std::string& error) {
  if (!host::ParseHostOptions(args, options_, error) || Unsupported(options_, error)) return false;
  if (options_.host_help) {
    console_text_ << host::HostHelpText();
    ended_ = true;
    return true;
  }
  pc::PcConfig config;
  config.sound_card = !options_.mute;
  config.console = pc::Console(console_text_, false);
  config.cpu = &options_.Cpu();
  config.wait_for_retrace = options_.vsync;
  machine_ = std::make_unique<pc::Pc>(config);
  intro_ = std::make_unique<q2::Intro>(*machine_);
  machine_->hooks.refresh = [this](const pc::Pc& pc, uint64_t, uint64_t time) {
    OnRefresh(pc, time);
  };
  steps_ = std::make_unique<host::ProgramSteps>(*intro_);
  if (!steps_->Start(options_.program_args)) {
    ended_ = true;
    exit_code_ = steps_->ExitCode();
    return true;
  }
  if (options_.from) host::SeekToRow(*intro_, *options_.from);
  started_ = true;
  writes_at_pass_end_ = machine_->DisplayWrites();
  first_sound_frame_ = machine_->clock.FramesProduced();
  return true;
}

void WebSession::Step() {
  if (ended_ || !started_) return;
  pc::Pc& pc = *machine_;
  if (!steps_->Step()) {
    ended_ = true;
    exit_code_ = steps_->ExitCode();
  }
  last_pass_scene_ = intro_->loop.SceneClock;
  writes_at_pass_end_ = pc.DisplayWrites();
  pc.audio.TakeAll(samples_);
  if (ended_) samples_.clear();
  frames_produced_ += samples_.size() / 2;
}

// A refresh whose picture differs from the last one kept: it is shown from
// the sound of its moment on.
void WebSession::OnRefresh(const pc::Pc& pc, uint64_t time) {
  if (frames_ > 0 && pc.DisplayWrites() == kept_writes_) return;
  ShownFrame& shown = (*kept_)[frames_ % kKeptFrames];
  pc::Scanout(pc, shown.picture);
  kept_writes_ = pc.DisplayWrites();
  shown.first_frame = pc.clock.FramesAt(time) - first_sound_frame_;
  // The output pass that wrote it is this pass's if it has run, else the
  // last pass's.
  shown.scene_time =
      pc.DisplayWrites() != writes_at_pass_end_ ? intro_->loop.SceneClock : last_pass_scene_;
  shown.number = frames_;
  ++frames_;
}

const ShownFrame* WebSession::Kept(uint64_t number) const {
  if (number >= frames_ || frames_ - number > kKeptFrames) return nullptr;
  return &(*kept_)[number % kKeptFrames];
}

const ShownFrame* WebSession::Latest() const {
  return frames_ ? &(*kept_)[(frames_ - 1) % kKeptFrames] : nullptr;
}

const ShownFrame* WebSession::FrameAt(uint64_t heard) const {
  if (frames_ == 0) return nullptr;
  const uint64_t oldest = frames_ > kKeptFrames ? frames_ - kKeptFrames : 0;
  for (uint64_t n = frames_; n-- > oldest;) {
    const ShownFrame& f = (*kept_)[n % kKeptFrames];
    if (f.first_frame <= heard || n == oldest) return &f;
  }
  return nullptr;
}

void WebSession::Key(int usage, bool down) {
  if (!started_ || ended_) return;
  const host::ScanBytes bytes = host::ScanCodeBytes(static_cast<SDL_Scancode>(usage), down);
  for (uint8_t i = 0; i < bytes.count; ++i) machine_->PressKeyByte(bytes.bytes[i]);
}

void WebSession::RequestEnd() {
  if (!started_ || ended_) return;
  machine_->PressKeyByte(kEscapePress);
  machine_->PressKeyByte(kEscapeRelease);
}

const std::vector<uint8_t>& CanvasPicture::Render(const pc::Picture& picture, host::Look look,
                                                  int width, int height) {
  filter_.Apply(picture, look, width, height, rgb_);
  const size_t pixels = rgb_.size() / 3;
  rgba_.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba_[4 * i] = rgb_[3 * i];
    rgba_[4 * i + 1] = rgb_[3 * i + 1];
    rgba_[4 * i + 2] = rgb_[3 * i + 2];
    rgba_[4 * i + 3] = 0xFF;
  }
  return rgba_;
}

}  // namespace web
