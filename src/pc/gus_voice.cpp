/*
 * Produces one voice's sound frame by frame: it interpolates between two neighbouring bytes,
 * applies volume and pan, then moves the position and the ramp. RenderVoice drives this, calling
 * ReachEnd when the position leaves the start..end range and StepRamp to set the volume for the
 * next frame. What must last between calls is kept in VoiceState, so a later call continues where
 * the previous one ended.
 */
#include "pc/gus_voice.h"

#include <algorithm>

#include "pc/gus_registers.h"

namespace pc::gf1 {
namespace {

constexpr int64_t kOne = 1024;  // one sample in position units
constexpr uint32_t kAddressMask = kDramSize - 1;

struct GainTable {
  std::array<int32_t, 4096> q16{};
  GainTable() {
    for (uint32_t v = 0; v < 4096; ++v) {
      const uint32_t exponent = v >> 8, mantissa = v & 0xFF;
      // The top volume 0xFFF gives (511 << 15) >> 8 = 65408, just under 1.0 in Q16; each exponent
      // step doubles the gain.
      q16[v] = static_cast<int32_t>(((256u + mantissa) << exponent) >> 8);
    }
  }
};
const GainTable kGains;

constexpr std::array<uint16_t, 4> kRampIntervals = {1, 8, 64, 512};

// Moves a position that ran past an end back into the loop, or stops.
void ReachEnd(VoiceState& v, int64_t& pos) {
  const int64_t start = v.start,
                limit = int64_t{v.end} + kOne;  // limit: just beyond the end sample
  const bool down = (v.control & kDecreasing) != 0;
  if (!(v.control & kLoop)) {
    v.control |= kStopped;
    pos = down ? start : limit;
    return;
  }
  const int64_t length = limit - start;
  // An end a sample or more before the start leaves no loop, and the modulo below would divide by
  // zero.
  if (length <= 0) {
    pos = start;
    return;
  }
  if (v.control & kBidirectional) {
    // Turn around the sample at the boundary: ... 102, 103, 102 ...
    v.control ^= kDecreasing;
    const int64_t last = limit - kOne;
    pos = down ? 2 * start - pos : 2 * last - pos;
    // An increment longer than the loop can overshoot the far side even after reflection.
    pos = std::clamp(pos, start, last);
    return;
  }
  // The overshoot carries over, which keeps the pitch exact: looping samples 100..103 upward,
  // 105.5 becomes 101.5. The modulo handles steps longer than the loop.
  pos = down ? limit - (start - pos) % length : start + (pos - limit) % length;
}

}  // namespace

int32_t VolumeGainQ16(uint16_t volume_register) {
  return kGains.q16[volume_register >> 4];
}

bool VoiceRunning(const VoiceState& v) {
  return (v.control & (kStopped | kStopRequest)) == 0;
}
bool RampRunning(const VoiceState& v) {
  return (v.ramp_control & (kStopped | kStopRequest)) == 0;
}

void StepRamp(VoiceState& v) {
  if (!RampRunning(v)) return;
  if (++v.ramp_counter < kRampIntervals[v.ramp_rate >> 6]) return;
  v.ramp_counter = 0;
  const int32_t step = v.ramp_rate & 0x3F;
  // Both limits fit 12 bits, so clamping to them keeps the level valid even if a step went below
  // zero.
  const int32_t low = v.ramp_start << 4, high = v.ramp_end << 4;  // 12-bit volume units
  int32_t level = v.volume >> 4;
  bool reached = false;
  if (v.ramp_control & kDecreasing) {
    level -= step;
    if (level <= low) level = low, reached = true;
  } else {
    level += step;
    if (level >= high) level = high, reached = true;
  }
  if (reached) {
    if (v.ramp_control & kBidirectional) {
      v.ramp_control ^= kDecreasing;
    } else if (v.ramp_control & kLoop) {
      level = (v.ramp_control & kDecreasing) ? high : low;
    } else {
      v.ramp_control = static_cast<uint8_t>((v.ramp_control & ~kStopRequest) | kStopped);
    }
  }
  v.volume = static_cast<uint16_t>(level << 4);
}

void RenderVoice(VoiceState& v, const uint8_t* dram, int32_t* mix, uint32_t frames) {
  uint32_t f = 0;
  if (VoiceRunning(v)) {
    // Signed and wide, so a step below address 0 is seen as negative rather than wrapping.
    int64_t pos = v.current;
    const int32_t pan_left = PanLeftWeight(v.pan), pan_right = PanRightWeight(v.pan);
    for (; f < frames; ++f) {
      const uint32_t address = static_cast<uint32_t>(pos >> 10);
      const int32_t s0 = static_cast<int8_t>(dram[address & kAddressMask]);
      const int32_t s1 = static_cast<int8_t>(dram[(address + 1) & kAddressMask]);
      // Halfway between bytes 10 and 20 this is 10240 + 10 * 512 = 15360, or 15 in Q10.
      const int64_t sample_q10 = s0 * kOne + (s1 - s0) * (pos & (kOne - 1));
      // 8-bit Q10 sample times Q16 gain, to the 16-bit scale: >> (10 + 16 - 8).
      const int32_t value = static_cast<int32_t>((sample_q10 * VolumeGainQ16(v.volume)) >> 18);
      mix[2 * f] += value * pan_left;
      mix[2 * f + 1] += value * pan_right;
      if (v.control & kDecreasing) {
        pos -= v.frequency;
        if (pos < int64_t{v.start}) ReachEnd(v, pos);
      } else {
        pos += v.frequency;
        if (pos >= int64_t{v.end} + kOne) ReachEnd(v, pos);
      }
      StepRamp(v);
      if (v.control & kStopped) {
        // This frame has already been mixed and ramped; without the increment the loop below would
        // ramp it twice.
        ++f;
        break;
      }
    }
    v.current = static_cast<uint32_t>(pos) & ((kDramSize << 10) - 1);
  }
  if (!RampRunning(v)) return;
  for (; f < frames; ++f) StepRamp(v);
}

}  // namespace pc::gf1
