#pragma once
// One voice of the GF1-style chip: its registers and its advance per output
// frame (address generator, volume ramp, interpolating sample read).
//
// Addresses are kept in 1/1024 sample units (address << 10 | fraction). The
// registers hold 20 integer and 9 fraction bits: the high register has address
// bits 19..7 in its bits 12..0, the low register address bits 6..0 in bits
// 15..9 and the fraction in bits 8..0. The end address is the last sample the
// voice plays: it reaches its end once the position passes beyond that sample.
// Between two samples the output is the linear interpolation of the sample at
// the position and the next byte, which is why the next byte after a sample's
// end must hold something sensible.
#include <array>
#include <cstdint>

namespace pc::gf1 {

struct VoiceState {
  uint8_t control = 0x03;  // stopped, stop requested
  uint16_t frequency = 0;  // increment in 1/1024 sample per frame
  uint32_t start = 0;      // 1/1024 sample units
  uint32_t end = 0;
  uint32_t current = 0;
  uint8_t ramp_rate = 0;
  uint8_t ramp_start = 0;
  uint8_t ramp_end = 0;
  uint16_t volume = 0;  // register form, bits 3..0 zero
  uint8_t pan = 7;
  uint8_t ramp_control = 0x03;
  uint16_t ramp_counter = 0;  // frames since the last ramp update
};

// Register-form address (high << 16 | low) <-> 1/1024 units.
inline uint32_t AddressFromRegisters(uint16_t high, uint16_t low) {
  return ((static_cast<uint32_t>(high & 0x1FFF) << 16) | low) << 1;
}
inline uint16_t AddressHigh(uint32_t position) {
  return static_cast<uint16_t>((position >> 17) & 0x1FFF);
}
inline uint16_t AddressLow(uint32_t position) {
  return static_cast<uint16_t>(position >> 1);
}

// Amplitude of a 12-bit logarithmic volume (register bits 15..4), Q16:
// (256 + mantissa) * 2^exponent / 2^24.
int32_t VolumeGainQ16(uint16_t volume_register);

// Pan law: linear between the sides, left (15 - pan) / 15, right pan / 15.
// The weights are the numerators; the mix is divided by kPanDivisor.
inline constexpr int32_t kPanDivisor = 15;
inline int32_t PanLeftWeight(uint8_t pan) {
  return 15 - (pan & 15);
}
inline int32_t PanRightWeight(uint8_t pan) {
  return pan & 15;
}

bool VoiceRunning(const VoiceState& v);
bool RampRunning(const VoiceState& v);

// Advances the volume ramp by one output frame.
void StepRamp(VoiceState& v);

// Renders frames of one voice, adding its left/right contributions (16-bit
// scale times the pan weights) into mix (interleaved L, R). The voice's
// position, status and ramp advance; a stopped voice only ramps.
void RenderVoice(VoiceState& v, const uint8_t* dram, int32_t* mix, uint32_t frames);

}  // namespace pc::gf1
