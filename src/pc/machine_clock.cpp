#include "pc/machine_clock.h"

#include <algorithm>

#include "pc/pc.h"

namespace pc {

uint64_t MachineClock::FramesDueAt(uint64_t t) const {
  // floor(clocks * numerator / (denominator * kHz)) without overflowing 64 bits.
  const uint64_t clocks = t - epoch_clock_;
  const uint64_t d = uint64_t{rate_denominator_} * kHz;
  return clocks / d * rate_numerator_ + clocks % d * rate_numerator_ / d;
}

void MachineClock::RenderAudioTo(Pc& pc, uint64_t t) {
  uint32_t numerator = kSilentRateHz, denominator = 1;
  if (pc.gus.Attached()) {
    numerator = gf1::kRateNumerator;
    denominator = static_cast<uint32_t>(pc.gus.ActiveVoices());
  }
  if (numerator != rate_numerator_ || denominator != rate_denominator_) {
    // The rate changed at the last event (now_): count from there.
    epoch_frames_ += frames_since_epoch_;
    frames_since_epoch_ = 0;
    epoch_clock_ = now_;
    rate_numerator_ = numerator;
    rate_denominator_ = denominator;
  }
  pc.audio.rate_hz = numerator / denominator;
  const uint64_t due = FramesDueAt(t);
  if (due <= frames_since_epoch_) return;
  const uint32_t frames = static_cast<uint32_t>(due - frames_since_epoch_);
  if (pc.gus.Attached()) {
    pc.gus.Render(frames, pc.audio.samples);
  } else {
    pc.audio.samples.resize(pc.audio.samples.size() + 2 * size_t{frames}, 0);
  }
  frames_since_epoch_ = due;
}

void MachineClock::AdvanceTo(Pc& pc, uint64_t t) {
  while (t > now_) {
    const uint64_t next = std::max(pc.pit.NextInterruptAt(), now_);
    if (next >= t) {
      RenderAudioTo(pc, t);
      now_ = t;
      break;
    }
    RenderAudioTo(pc, next);
    now_ = next;
    pc.pit.InterruptRaised();
    pc.RequestIrq(0);
  }
}

}  // namespace pc
