#pragma once
// The machine's one clock, in PIT input clocks (1,193,182 per second), and
// its events: the timer's interrupts, the display's refreshes and one alarm
// the host may set. Running the clock to a time delivers every event due
// before that time, at its moment, and renders the sound chip's output up to
// each timer interrupt and alarm into the machine's AudioOut, so a register
// write made by a handler affects the samples from its moment on. Without the
// chip on the bus the output is silence at 44,100 Hz, so a recording keeps
// its length.
//
// The processor (Cpu) runs the clock as its work is charged; the host runs
// it directly only where no program runs (the music alone, tests).
#include <cstdint>
#include <limits>

namespace pc {

class Pc;
class StateWriter;
class StateReader;

class MachineClock {
 public:
  static constexpr uint64_t kHz = 1193182;
  static constexpr uint32_t kSilentRateHz = 44100;
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  // The time up to which events have been delivered.
  uint64_t Now() const { return now_; }
  // Delivers every event before t, renders the sound up to t, and brings the
  // processor to t if it is behind.
  void AdvanceTo(Pc& pc, uint64_t t);
  // Delivers every event at or before t (the processor's time), rendering the
  // sound only up to the last timer interrupt or alarm among them.
  void RunEventsThrough(Pc& pc, uint64_t t);
  // The moment of the next event.
  uint64_t NextEventAt(const Pc& pc) const;
  // True while an event is being delivered (its handler may charge work,
  // which the processor then counts without running the clock again).
  bool Dispatching() const { return dispatching_; }

  // The host's alarm: HostHooks::alarm runs at machine time t (one alarm at
  // a time; setting one replaces the last).
  void SetAlarm(Pc& pc, uint64_t t);
  void ClearAlarm() { alarm_ = kNever; }
  uint64_t AlarmAt() const { return alarm_; }

  // The refresh that begins next.
  uint64_t NextRefresh() const { return next_refresh_; }

  // Seconds as clocks, rounded down.
  static uint64_t FromSeconds(double seconds) { return static_cast<uint64_t>(seconds * kHz); }
  // Output frames produced since the machine started.
  uint64_t FramesProduced() const { return epoch_frames_ + frames_since_epoch_; }
  // The output frame that begins at or after time t (not before Now()), at
  // the present rate: the sound's position of the moment t.
  uint64_t FramesAt(uint64_t t) const { return epoch_frames_ + FramesDueAt(t); }

  // The clock with its pending refresh and alarm, and the output rate's epoch.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

 private:
  // Delivers events before end; renders the sound to end when asked.
  void RunEvents(Pc& pc, uint64_t end, bool render_to_end);
  // Output frames due at clock t under the present rate.
  uint64_t FramesDueAt(uint64_t t) const;
  void RenderAudioTo(Pc& pc, uint64_t t);

  uint64_t now_ = 0;
  uint64_t next_refresh_ = 0;  // index of the refresh that begins next
  uint64_t alarm_ = kNever;
  bool dispatching_ = false;
  // The output rate is rate_numerator_ / rate_denominator_ Hz from clock
  // epoch_clock_ on, with epoch_frames_ produced before it.
  uint64_t epoch_clock_ = 0;
  uint64_t epoch_frames_ = 0;
  uint64_t frames_since_epoch_ = 0;
  uint32_t rate_numerator_ = kSilentRateHz;
  uint32_t rate_denominator_ = 1;
};

}  // namespace pc
