#pragma once
// Register numbers, port offsets and bit fields of the GF1-style wavetable
// chip. Port offsets are added to the chip's base port.
#include <cstdint>

namespace pc::gf1 {

// Port offsets from the base.
inline constexpr uint16_t kMixControlPort = 0x000;       // line in/out enables, latch enable
inline constexpr uint16_t kIrqStatusPort = 0x006;        // which interrupt is pending (read)
inline constexpr uint16_t kIrqDmaLatchPort = 0x00B;      // IRQ or DMA channel latch (write)
inline constexpr uint16_t kRegisterControlPort = 0x00F;  // selects what the latch port sets
inline constexpr uint16_t kMidiControlPort = 0x100;      // MIDI control/status; read for delays
inline constexpr uint16_t kVoiceSelectPort = 0x102;      // voice for the next register access
inline constexpr uint16_t kRegisterSelectPort = 0x103;   // register number
inline constexpr uint16_t kDataLowPort = 0x104;          // 16-bit register data
inline constexpr uint16_t kDataHighPort = 0x105;         // 8-bit register data, register reads
inline constexpr uint16_t kDramDataPort = 0x107;         // sample memory byte at the set address

// Register numbers. A read selects the number plus kReadOffset.
enum class Reg : uint8_t {
  VoiceControl = 0x00,     // run/stop, loop, direction (8-bit)
  Frequency = 0x01,        // address increment, 1/1024 sample per output frame (16-bit)
  StartHigh = 0x02,        // loop start address bits 19..7 (16-bit)
  StartLow = 0x03,         // loop start bits 6..0 in 15..9, fraction in 8..0 (16-bit)
  EndHigh = 0x04,          // end address, as start (16-bit)
  EndLow = 0x05,           //
  RampRate = 0x06,         // bits 5..0 increment, 7..6 update interval (8-bit)
  RampStart = 0x07,        // lower ramp limit against volume bits 15..8 (8-bit)
  RampEnd = 0x08,          // upper ramp limit (8-bit)
  Volume = 0x09,           // bits 15..4: 4-bit exponent, 8-bit mantissa (16-bit)
  CurrentHigh = 0x0A,      // play position, as start (16-bit)
  CurrentLow = 0x0B,       //
  Pan = 0x0C,              // 0 = left .. 15 = right (8-bit)
  RampControl = 0x0D,      // ramp run/stop and direction (8-bit)
  ActiveVoices = 0x0E,     // low five bits + 1 voices run, at least 14 (8-bit)
  IrqSource = 0x0F,        // voice interrupt source (read only)
  DmaControl = 0x41,       // (8-bit, stored only)
  DramAddressLow = 0x43,   // sample memory address bits 15..0 (16-bit)
  DramAddressHigh = 0x44,  // sample memory address bits 23..16 (8-bit)
  TimerControl = 0x45,     // (8-bit, stored only)
  SamplingControl = 0x49,  // (8-bit, stored only)
  Reset = 0x4C,            // run, DAC enable, interrupt enable (8-bit)
};
inline constexpr uint8_t kReadOffset = 0x80;

// Voice control (0x00) and ramp control (0x0D) share the low bits.
inline constexpr uint8_t kStopped = 0x01;        // status: not running
inline constexpr uint8_t kStopRequest = 0x02;    // written: stop now
inline constexpr uint8_t kData16Bit = 0x04;      // voice control only: 16-bit samples
inline constexpr uint8_t kLoop = 0x08;           // loop at the end instead of stopping
inline constexpr uint8_t kBidirectional = 0x10;  // loop back and forth
inline constexpr uint8_t kIrqEnable = 0x20;
inline constexpr uint8_t kDecreasing = 0x40;  // moving toward lower addresses / volumes
inline constexpr uint8_t kIrqPending = 0x80;

// Reset register (0x4C).
inline constexpr uint8_t kResetRun = 0x01;  // 0 holds the synthesiser in reset
inline constexpr uint8_t kResetDacEnable = 0x02;
inline constexpr uint8_t kResetIrqEnable = 0x04;

// Mix control port.
inline constexpr uint8_t kMixLineInOff = 0x01;
inline constexpr uint8_t kMixLineOutOff = 0x02;
inline constexpr uint8_t kMixLatchEnable = 0x08;
inline constexpr uint8_t kMixSelectIrqLatch = 0x40;

inline constexpr uint32_t kDramSize = 1u << 20;  // 1 MiB of 8-bit sample memory
inline constexpr int kVoiceCount = 32;
inline constexpr int kMinActiveVoices = 14;
inline constexpr uint32_t kRateNumerator = 617400;  // output rate = this / active voices Hz

}  // namespace pc::gf1
