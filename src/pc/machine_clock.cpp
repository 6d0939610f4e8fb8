#include "pc/machine_clock.h"

#include <algorithm>

#include "pc/pc.h"
#include "pc/refresh_clock.h"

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
    // The rate changed at the last event that rendered: count from there.
    epoch_frames_ += frames_since_epoch_;
    frames_since_epoch_ = 0;
    epoch_clock_ = sound_time_;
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

MachineClock::Event MachineClock::NextEvent(const Pc& pc) const {
  // A timer interrupt whose moment has passed is due now. At one moment the
  // timer goes first, then the refresh, then the alarm.
  Event next{std::max(pc.pit.NextInterruptAt(), sound_time_), Source::kTimer};
  if (const uint64_t refresh = RefreshClock::At(next_refresh_); refresh < next.at)
    next = {refresh, Source::kRefresh};
  if (alarm_ < next.at) next = {alarm_, Source::kAlarm};
  return next;
}

uint64_t MachineClock::NextEventAt(const Pc& pc) const {
  return NextEvent(pc).at;
}

void MachineClock::SetAlarm(Pc& pc, uint64_t t) {
  alarm_ = t;
  pc.cpu.Reschedule();
}

void MachineClock::RunEvents(Pc& pc, uint64_t end, bool render_to_end) {
  const bool outer = !dispatching_;
  dispatching_ = true;
  for (;;) {
    const Event next = NextEvent(pc);
    if (next.at >= end) break;
    switch (next.source) {
      case Source::kTimer:
        RenderAudioTo(pc, next.at);
        sound_time_ = next.at;
        pc.pit.InterruptRaised();
        pc.RequestIrq(0);
        break;
      case Source::kRefresh: {
        // The sound stays at the last interrupt: a rate change made there
        // still counts from there.
        const uint64_t index = next_refresh_++;
        if (pc.hooks.refresh) pc.hooks.refresh(pc, index, next.at);
        break;
      }
      case Source::kAlarm:
        RenderAudioTo(pc, next.at);
        sound_time_ = next.at;
        alarm_ = kNever;
        if (pc.hooks.alarm) pc.hooks.alarm(pc);
        break;
    }
  }
  if (render_to_end && end > sound_time_) {
    RenderAudioTo(pc, end);
    sound_time_ = end;
  }
  if (outer) dispatching_ = false;
}

void MachineClock::AdvanceTo(Pc& pc, uint64_t t) {
  RunEvents(pc, t, true);
  pc.cpu.CatchUpWith(t);
}

void MachineClock::RunEventsThrough(Pc& pc, uint64_t t) {
  RunEvents(pc, t + 1, false);
}

}  // namespace pc
