// Save and load of every device and of the machine as a whole. Each device's
// fields are listed once, in a template both directions share, so what is
// written and what is read cannot drift apart. Values that would index the
// devices' arrays are checked on loading; everything else is the state as
// it was saved (the state's digest has already vouched for its bytes).
#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/pc.h"
#include "pc/state_stream.h"

namespace pc {
namespace {

// One field list per plain state struct; S is the struct, const or not.
template <typename A, typename S>
void PitFields(A& a, S& s) {
  // The order of these calls is the layout of the stream, here and in the lists below. Moving,
  // adding or removing a field makes states saved earlier unreadable or wrong.
  a.Field(s.mode);
  a.Field(s.divisor);
  // A divisor can arrive as two byte writes, low half first. Keeping the half received and the
  // flag lets a state saved between the two writes resume correctly.
  a.Field(s.low_byte);
  a.Field(s.expect_high);
  a.Field(s.next_interrupt);
}

template <typename A, typename S>
void PicFields(A& a, S& s) {
  a.Field(s.in_service);
  a.Field(s.mask);
  a.Field(s.eoi_count);
}

template <typename A, typename S>
void VgaFields(A& a, S& s) {
  a.Field(s.misc_output);
  a.Field(s.sequencer_index);
  a.Field(s.sequencer);
  a.Field(s.crtc_index);
  a.Field(s.crtc);
  a.Field(s.graphics_index);
  a.Field(s.graphics);
  // The VGA's attribute controller takes index and data through one port, so this flip-flop must
  // survive or the next write would be taken for the wrong kind.
  a.Field(s.attribute_flip_flop_data);
  a.Field(s.attribute_index);
  a.Field(s.attribute);
  a.Field(s.palette);
  // A colour reaches the DAC as three writes. Index, component counter and latch belong together,
  // so that a state saved after the first or second write can finish the entry.
  a.Field(s.dac_write_index);
  a.Field(s.dac_read_index);
  a.Field(s.dac_write_component);
  a.Field(s.dac_read_component);
  a.Field(s.dac_write_latch);
  a.Field(s.pixel_mask);
  a.Field(s.dac_command);
  a.Field(s.pixel_mask_reads);
  a.Field(s.status_toggle);
}

template <typename A, typename V>
void VoiceFields(A& a, V& v) {
  a.Field(v.control);
  a.Field(v.frequency);
  a.Field(v.start);
  a.Field(v.end);
  a.Field(v.current);
  a.Field(v.ramp_rate);
  a.Field(v.ramp_start);
  a.Field(v.ramp_end);
  a.Field(v.volume);
  a.Field(v.pan);
  a.Field(v.ramp_control);
  a.Field(v.ramp_counter);
}

template <typename A, typename S>
void GusFields(A& a, S& s) {
  // Each voice in the array is stored, whatever active_voices_register says, so the stream's
  // layout does not depend on the card's settings.
  for (auto& v : s.voices) VoiceFields(a, v);
  a.Field(s.voice_select);
  a.Field(s.register_select);
  a.Field(s.data_low_latch);
  a.Field(s.dram_address);
  a.Field(s.active_voices_register);
  a.Field(s.reset);
  a.Field(s.dma_control);
  a.Field(s.timer_control);
  a.Field(s.sampling_control);
  a.Field(s.mix_control);
  a.Field(s.irq_dma_latch);
  a.Field(s.register_control);
}

// Words one side of the mismatch message in Gus::Load. The base is ignored without a card; with
// one, 0x220 gives "the sound card at 0x220". Four hex digits still fit the 32-byte buffer.
std::string Configuration(bool attached, uint16_t base) {
  if (!attached) return "no sound card";
  char text[32];
  std::snprintf(text, sizeof text, "the sound card at 0x%03X", base);
  return text;
}

}  // namespace

void Cpu::Save(StateWriter& w) const {
  w.Tag("CPU ");
  w.Field(hz_);
  w.Field(cycles_);
  // due_ may be 0, the value Reschedule sets to make the next charge look for events. Storing it
  // as it is keeps that request.
  w.Field(due_);
}

void Cpu::Load(StateReader& r) {
  r.Tag("CPU ");
  uint64_t hz = 0;
  r.Field(hz);
  // The two counts that follow are in cycles of this rate: 66,000,000 cycles are two seconds at 33
  // MHz but one at 66 MHz. hz_ itself is never overwritten, since it belongs to the fitted model.
  if (r.Ok() && hz != hz_) r.Fail("this state was saved for another processor");
  r.Field(cycles_);
  r.Field(due_);
}

void MachineClock::Save(StateWriter& w) const {
  w.Tag("CLK ");
  w.Field(now_);
  w.Field(next_refresh_);
  w.Field(alarm_);
  w.Field(dispatching_);
  w.Field(epoch_clock_);
  w.Field(epoch_frames_);
  w.Field(frames_since_epoch_);
  w.Field(rate_numerator_);
  w.Field(rate_denominator_);
}

void MachineClock::Load(StateReader& r) {
  r.Tag("CLK ");
  r.Field(now_);
  r.Field(next_refresh_);
  r.Field(alarm_);
  r.Field(dispatching_);
  r.Field(epoch_clock_);
  r.Field(epoch_frames_);
  r.Field(frames_since_epoch_);
  r.Field(rate_numerator_);
  r.Field(rate_denominator_);
  // The rate divides by the active voices (14..32), or is the silent 1.
  if (r.Ok() && (rate_denominator_ == 0 || rate_denominator_ > 32 || epoch_clock_ > now_)) {
    r.Fail("the state is damaged (the machine clock's output rate)");
    // Fail returns, so the members must be left usable: these values meet the conditions just
    // tested, a denominator in 1..32 and an epoch not later than now_.
    rate_denominator_ = 1;
    epoch_clock_ = now_;
  }
}

void Pit::Save(StateWriter& w) const {
  w.Tag("PIT ");
  PitFields(w, state);
}

void Pit::Load(StateReader& r) {
  r.Tag("PIT ");
  PitFields(r, state);
}

void Pic::Save(StateWriter& w) const {
  w.Tag("PIC ");
  PicFields(w, state);
}

void Pic::Load(StateReader& r) {
  r.Tag("PIC ");
  PicFields(r, state);
}

void KeyboardController::Save(StateWriter& w) const {
  w.Tag("KBD ");
  // Copied front first into contiguous bytes for the blob, so Load's assign rebuilds the same
  // order of keys.
  const std::vector<uint8_t> queued(queue_.begin(), queue_.end());
  w.Blob(queued);
  w.Field(data_);
}

void KeyboardController::Load(StateReader& r) {
  r.Tag("KBD ");
  std::vector<uint8_t> queued;
  // Caps the queue at 1,048,576 bytes, so that a bad length cannot ask for an arbitrary amount of
  // memory.
  r.Blob(queued, 1u << 20);
  queue_.assign(queued.begin(), queued.end());
  r.Field(data_);
}

void VgaRegisters::Save(StateWriter& w) const {
  w.Tag("VGA ");
  VgaFields(w, state);
  w.Field(writes_);
}

void VgaRegisters::Load(StateReader& r) {
  r.Tag("VGA ");
  VgaFields(r, state);
  r.Field(writes_);
  // The DAC's component counters index its three-byte latch and entries.
  if (state.dac_write_component > 2 || state.dac_read_component > 2) {
    r.Fail("the state is damaged (the DAC's component counter)");
    // Both counters go back to 0 even when just one was out of range; the valid values are 0, 1
    // and 2.
    state.dac_write_component = state.dac_read_component = 0;
  }
}

void VideoMemory::Save(StateWriter& w) const {
  w.Tag("VRAM");
  // The planes carry no number of their own; their order in planes_ identifies them in both
  // directions.
  for (const Plane& plane : planes_) w.Bytes(plane);
  w.Field(writes_);
}

void VideoMemory::Load(StateReader& r) {
  r.Tag("VRAM");
  for (Plane& plane : planes_) r.Bytes(plane);
  r.Field(writes_);
}

void Gus::Save(StateWriter& w) const {
  w.Tag("GUS ");
  w.Field(attached_);
  w.Field(base_);
  GusFields(w, state);
  w.Bytes(dram_);
}

void Gus::Load(StateReader& r) {
  r.Tag("GUS ");
  // Read into locals because attached_ and base_ describe this machine and must not be replaced by
  // the state's values.
  bool attached = false;
  uint16_t base = 0;
  r.Field(attached);
  r.Field(base);
  // The base counts only when the saved machine had a card: two machines without one match even if
  // their bases differ.
  if (r.Ok() && (attached != attached_ || (attached && base != base_))) {
    r.Fail("this state was saved for another machine (" + Configuration(attached, base) +
           "; this one has " + Configuration(attached_, base_) + ")");
  }
  GusFields(r, state);
  r.Bytes(dram_);
}

void Heap::Save(StateWriter& w) const {
  w.Tag("HEAP");
  w.Field(config_.base_linear);
  w.Field(config_.end_linear);
  // Only the first used_ bytes are stored, and the blob's length doubles as the saved used_.
  w.Blob(std::span(memory_.data(), used_));
}

void Heap::Load(StateReader& r) {
  r.Tag("HEAP");
  HeapConfig saved;
  r.Field(saved.base_linear);
  r.Field(saved.end_linear);
  if (r.Ok() &&
      (saved.base_linear != config_.base_linear || saved.end_linear != config_.end_linear)) {
    r.Fail("this state was saved for another machine (another heap range)");
  }
  // The used length comes with the blob; it must fit the heap.
  std::vector<uint8_t> used;
  r.Blob(used, memory_.size());
  std::copy(used.begin(), used.end(), memory_.begin());
  // Clears everything above the restored part, so no bytes from before the load remain in the
  // unused heap. With 1000 bytes restored, clearing starts at index 1000.
  std::fill(memory_.begin() + static_cast<ptrdiff_t>(used.size()), memory_.end(), 0);
  used_ = static_cast<uint32_t>(used.size());
}

void Fpu::Save(StateWriter& w) const {
  w.Tag("FPU ");
  w.Field(control_word_);
  w.Field(present_);
}

void Fpu::Load(StateReader& r) {
  r.Tag("FPU ");
  uint16_t control = 0;
  r.Field(control);
  r.Field(present_);
  // The control word goes in through SetControl, not straight into control_word_, and only after
  // present_ has been restored.
  SetControl(control);
}

// The order of devices is part of the format, and LoadState must repeat it exactly. The sound not
// yet taken, the vectors and the machine's own flags are written here directly.
void Pc::SaveState(StateWriter& w, const VectorCatalog& catalog) const {
  cpu.Save(w);
  clock.Save(w);
  pit.Save(w);
  pic.Save(w);
  keyboard.Save(w);
  vga.Save(w);
  vram.Save(w);
  gus.Save(w);
  w.Tag("AUD ");
  w.Field(audio.rate_hz);
  std::vector<uint8_t> samples;  // little-endian 16-bit frames not yet taken by the host
  samples.reserve(2 * audio.samples.size());
  for (const int16_t s : audio.samples) {
    // Low byte first, whatever the host's byte order: -2 is 0xFFFE and becomes FE, FF.
    samples.push_back(static_cast<uint8_t>(s));
    samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  w.Blob(samples);
  fpu.Save(w);
  heap.Save(w);
  w.Tag("PC  ");
  w.Field(wait_for_retrace_);
  // A vector holds a function pointer and an object pointer, which mean nothing in another run, so
  // the catalog writes it instead of Field.
  for (const InterruptVector& v : vectors_) catalog.Save(w, v);
  w.Field(interrupt_flag_);
  w.Field(pending_irqs_);
  catalog.Save(w, runtime_divide_vector_);
  w.Field(runtime_started_);
  w.Field(exit_count);
  w.Field(bios_tick_count);
}

// Loads straight into the live devices and returns nothing. After a failure the machine may hold a
// mix of old and new state, so the caller must check the reader before running it.
void Pc::LoadState(StateReader& r, const VectorCatalog& catalog) {
  cpu.Load(r);
  clock.Load(r);
  pit.Load(r);
  pic.Load(r);
  keyboard.Load(r);
  vga.Load(r);
  vram.Load(r);
  gus.Load(r);
  r.Tag("AUD ");
  r.Field(audio.rate_hz);
  std::vector<uint8_t> samples;
  r.Blob(samples, r.Remaining());
  // A stereo frame is two samples of two bytes. A blob of 8 bytes is two frames; one of 6 would
  // end in half a frame and is refused.
  if (samples.size() % 4 != 0) r.Fail("the state is damaged (the sound not yet taken)");
  // After any failure so far the buffer is emptied, so no doubtful sound reaches the host.
  // Otherwise 8 bytes give 4 samples, each assigned in the loop.
  audio.samples.resize(r.Ok() ? samples.size() / 2 : 0);
  for (size_t i = 0; i < audio.samples.size(); ++i) {
    // Reverses the split in SaveState: FE, FF join to 0xFFFE, and the cast turns that into -2.
    audio.samples[i] = static_cast<int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
  }
  fpu.Load(r);
  heap.Load(r);
  r.Tag("PC  ");
  bool waits = false;
  r.Field(waits);
  // The setting belongs to this machine, so it is compared and never overwritten. The r.Ok() test
  // keeps an earlier failure from being judged as a mismatch.
  if (r.Ok() && waits != wait_for_retrace_) {
    r.Fail(waits ? "this state was saved for a machine that waits for the retrace each pass"
                 : "this state was saved for a machine that does not wait for the retrace");
  }
  // Each slot is read in index order, since the position in vectors_ is the interrupt number and
  // is not stored.
  for (InterruptVector& v : vectors_) catalog.Load(r, v);
  r.Field(interrupt_flag_);
  r.Field(pending_irqs_);
  catalog.Load(r, runtime_divide_vector_);
  r.Field(runtime_started_);
  r.Field(exit_count);
  r.Field(bios_tick_count);
}

}  // namespace pc
