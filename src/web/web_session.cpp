/*
 * Drives one run pass by pass and keeps its newest changed pictures in a ring. Start builds the
 * core and hooks OnRefresh to it; from then on Step and the seeks run the core, OnRefresh files
 * the pictures, and AfterRun moves the sound into samples_. A picture's first_frame and
 * frames_produced_ count from the same sound origin, which is how FrameAt matches a picture to the
 * sound being heard. A stepped seek waits in seek_ until SeekStep lands it, and Step and Key
 * finish it before they act.
 */
#include "web/web_session.h"

#include "pc/pc.h"

namespace web {
namespace {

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
  } else if (o.window_size) {
    error = "--window is not available in the browser (the page fits the picture to the window)";
  } else if (!o.screenshot_dir.empty()) {
    error = "--screenshot-dir is not available in the browser (the browser saves the picture)";
  } else if (!o.audio_device.empty()) {
    error = "--audio-device is not available in the browser (the browser chooses the device)";
  } else if (o.loop) {
    error = "--loop is not available in the browser (the closing screen starts again)";
  }
  // Any text in error counts as a refusal, so it must be empty on entry.
  return !error.empty();
}

}  // namespace

WebSession::WebSession() = default;

WebSession::~WebSession() = default;

uint32_t WebSession::RateHz() const {
  return core_ ? core_->machine().audio.rate_hz : pc::MachineClock::kSilentRateHz;
}

bool WebSession::Start(const std::vector<std::string>& args, std::string& error, SeekMode mode) {
  if (!host::ParseHostOptions(args, options_, error) || Unsupported(options_, error)) return false;
  if (options_.host_help) {
    help_text_ = host::HostHelpText();
    ended_ = true;
    return true;
  }
  core_ = std::make_unique<host::RunCore>(host::MachineSetupOf(options_),
                                          host::RunCore::Console::kKept);
  core_->KeepStates(q2::StateSet::kPageBudget);
  // Hooked up before the core starts, so a changed picture during the start-up is kept too.
  core_->OnRefresh([this](const host::Refresh& refresh) { OnRefresh(refresh); });
  if (!core_->Start(options_.program_args)) {
    ended_ = true;
    exit_code_ = core_->ExitCode();
  } else if (options_.from) {
    BeginSeek({.scene = *options_.from}, mode);
  }
  return true;
}

void WebSession::Step() {
  FinishSeek();
  if (ended_ || !core_ || !core_->Started()) return;
  AfterRun(core_->Step());
}

void WebSession::AfterRun(bool running) {
  if (!running) {
    ended_ = true;
    exit_code_ = core_->ExitCode();
  }
  core_->machine().audio.TakeAll(samples_);
  // An ended run hands out no sound: emptying samples_ before the count leaves frames_produced_ as
  // it was.
  if (ended_) samples_.clear();
  frames_produced_ += samples_.size() / 2;
}

void WebSession::SeekToMoment(uint64_t moment, SeekMode mode) {
  if (ended_ || !core_ || !core_->Started()) return;
  // Picture numbers restart as well, unlike in Seek. The reset comes before BeginSeek because a
  // whole seek fills the ring before it returns.
  frames_ = 0;
  frames_produced_ = 0;
  kept_ = {};
  samples_.clear();
  BeginSeek({.by_moment = true, .moment = moment}, mode);
}

void WebSession::Seek(double scene_time, SeekMode mode) {
  if (ended_ || !core_ || !core_->Started()) return;
  // The sound starts again from the moment's picture (the core's sound
  // origin moves there); the pictures keep their numbers, the newest being
  // the moment's.
  frames_produced_ = 0;
  samples_.clear();
  BeginSeek({.scene = scene_time}, mode);
}

void WebSession::BeginSeek(const PendingSeek& seek, SeekMode mode) {
  seek_ = seek;
  // A whole seek is a stepped one run with the largest pass count, so both take the same path.
  if (mode == SeekMode::kWhole) FinishSeek();
}

double WebSession::SeekStep(int passes) {
  if (!seek_) return 1;
  if (ended_ || !core_ || !core_->Started()) {
    seek_.reset();
    return 1;
  }
  // The core counts each call's share from where it began.
  const double before = seek_->done;
  int left = passes;
  const host::SeekProgress progress = [&](double share) {
    // With 0.4 done before this call, half of the rest gives 0.4 + 0.6 * 0.5 = 0.7.
    seek_->done = before + (1 - before) * share;
    // False asks the core to pause: 3 passes answer true, true, false.
    return --left > 0;
  };
  const bool running = seek_->by_moment
                           ? core_->SeekToMoment(seek_->moment, progress)
                           : core_->Seek(seek_->scene, host::SeekOutput::kDropped, progress);
  // Paused short of the target: seek_ stays set, so the next call goes on from this share.
  if (running && core_->SeekLeft()) return seek_->done;
  seek_.reset();
  // The sound from the moment on stays in the machine for the next step.
  if (!running && core_->Ended()) AfterRun(false);
  return 1;
}

// A refresh whose picture differs from the last one kept: it is shown from
// the sound of its moment on.
void WebSession::OnRefresh(const host::Refresh& refresh) {
  if (!refresh.changed) return;
  // Picture 16 takes the slot of picture 0, so a ShownFrame pointer handed out earlier then shows
  // the newer picture.
  ShownFrame& shown = kept_[frames_ % kKeptFrames];
  shown.picture = core_->Picture();
  shown.first_frame = core_->machine().clock.FramesAt(refresh.time) - core_->SoundOrigin();
  shown.scene_time = refresh.scene_time;
  shown.number = frames_;
  shown.time = refresh.time;
  ++frames_;
}

const ShownFrame* WebSession::Kept(uint64_t number) const {
  // With 20 pictures made, 4 to 19 are still held: 20 - 4 is 16, 20 - 3 is too far. The first test
  // turns away 20 itself, whose difference is 0.
  if (number >= frames_ || frames_ - number > kKeptFrames) return nullptr;
  return &kept_[number % kKeptFrames];
}

const ShownFrame* WebSession::Latest() const {
  return frames_ ? &kept_[(frames_ - 1) % kKeptFrames] : nullptr;
}

const ShownFrame* WebSession::FrameAt(uint64_t heard) const {
  if (frames_ == 0) return nullptr;
  const uint64_t oldest = frames_ > kKeptFrames ? frames_ - kKeptFrames : 0;
  // The test lowers n after comparing, so with 20 pictures the body sees 19 down to 4.
  for (uint64_t n = frames_; n-- > oldest;) {
    const ShownFrame& f = kept_[n % kKeptFrames];
    if (f.first_frame <= heard || n == oldest) return &f;
  }
  return nullptr;
}

void WebSession::Key(int usage, bool down) {
  FinishSeek();
  if (core_) core_->DeliverKey(usage, down);
}

const std::vector<uint8_t>& CanvasPicture::Render(const pc::Picture& picture, host::Look look,
                                                  int width, int height) {
  filter_.Apply(picture, look, width, height, rgb_);
  // Counted from the filter's output, not from width * height, so an empty result stays empty.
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
