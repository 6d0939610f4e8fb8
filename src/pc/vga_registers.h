#pragma once
// The VGA register file as the program drives it: CRTC, sequencer, graphics
// and attribute controllers, the DAC with its palette and pixel mask, the
// Sierra-style hidden DAC command register, and the S3-style extended CRTC
// registers behind their lock keys. Video memory and the picture the registers
// describe are VideoMemory and the scanout.
#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

enum class VgaPort : uint16_t {
  kAttributeWrite = 0x3C0,  // index/data, alternating by the flip-flop
  kAttributeRead = 0x3C1,
  kMiscOutputWrite = 0x3C2,
  kSequencerIndex = 0x3C4,
  kSequencerData = 0x3C5,
  kPixelMask = 0x3C6,  // also the door to the hidden DAC command register
  kDacReadIndex = 0x3C7,
  kDacWriteIndex = 0x3C8,
  kDacData = 0x3C9,
  kMiscOutputRead = 0x3CC,
  kGraphicsIndex = 0x3CE,
  kGraphicsData = 0x3CF,
  kCrtcIndex = 0x3D4,
  kCrtcData = 0x3D5,
  kInputStatus1 = 0x3DA,  // reading it resets the attribute flip-flop
};

// CRTC register indices the emulation interprets.
enum class Crtc : uint8_t {
  kOffset = 0x13,       // line offset: words (or dwords) per row
  kMaxScanLine = 0x09,  // bits 4..0: scan lines per row minus one; bit 7: double scan
  kStartAddressHigh = 0x0C,
  kStartAddressLow = 0x0D,
  kUnderlineLocation = 0x14,   // bit 6: doubleword addressing; bit 5: count by four
  kModeControl = 0x17,         // bit 6: byte mode (else word mode); bit 3: count by two
  kVerticalRetraceEnd = 0x11,  // bit 7: protect registers 0..7
  kS3RegisterLock1 = 0x38,     // 0x48 unlocks 0x30..0x3F
  kS3RegisterLock2 = 0x39,     // 0xA5 or 0xBD unlocks 0x40..0xFF
  kS3MemoryConfig = 0x31,
};

enum class Sequencer : uint8_t {
  kReset = 0x00,
  kClockingMode = 0x01,
  kMapMask = 0x02,     // bits 3..0: planes a CPU write reaches
  kMemoryMode = 0x04,  // bit 3: chain-4
};

enum class Graphics : uint8_t {
  kReadMapSelect = 0x04,
  kMode = 0x05,  // bit 6: 256-colour shift; bit 5: interleaved shift
  kMisc = 0x06,
};

enum class Attribute : uint8_t {
  kModeControl = 0x10,  // bit 6: 8-bit colour (256-colour mode)
};

class StateWriter;
class StateReader;

class VgaRegisters : public PortDevice {
 public:
  struct State {
    uint8_t misc_output = 0x67;
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 256> sequencer{};
    uint8_t crtc_index = 0;
    std::array<uint8_t, 256> crtc{};
    uint8_t graphics_index = 0;
    std::array<uint8_t, 256> graphics{};
    bool attribute_flip_flop_data = false;  // false: next 0x3C0 write is an index
    uint8_t attribute_index = 0;            // bits 4..0 index, bit 5 palette address source
    std::array<uint8_t, 32> attribute{};
    // DAC: 6-bit components.
    std::array<std::array<uint8_t, 3>, 256> palette{};
    uint8_t dac_write_index = 0;
    uint8_t dac_read_index = 0;
    uint8_t dac_write_component = 0;
    uint8_t dac_read_component = 0;
    std::array<uint8_t, 3> dac_write_latch{};
    uint8_t pixel_mask = 0xFF;
    uint8_t dac_command = 0;       // the hidden command register (0: palette mode)
    uint8_t pixel_mask_reads = 0;  // consecutive reads of 0x3C6; four open the command register
    uint8_t status_toggle = 0;     // what 0x3DA reports, changing on every read
  };

  void Attach(PortBus& bus);
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

  uint8_t CrtcValue(Crtc r) const { return state.crtc[static_cast<uint8_t>(r)]; }
  uint8_t SequencerValue(Sequencer r) const { return state.sequencer[static_cast<uint8_t>(r)]; }
  uint8_t GraphicsValue(Graphics r) const { return state.graphics[static_cast<uint8_t>(r)]; }
  uint8_t AttributeValue(Attribute r) const { return state.attribute[static_cast<uint8_t>(r)]; }

  // The BIOS mode set's register load for modes 0x03 and 0x13 (others: mode 3).
  void LoadStandardMode(uint8_t mode);
  // Port writes and mode loads so far.
  uint64_t Writes() const { return writes_; }

  // The device's whole state, for save states.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

  State state;

 private:
  uint64_t writes_ = 0;
  bool CrtcWritable(uint8_t index) const;
  void WriteDacData(uint8_t value);
  uint8_t ReadDacData();
};

}  // namespace pc
