/*
 * Answers port reads and writes from one State struct, mostly through index/data pairs: an index
 * port selects a register and the data port reaches it. Several reads change state as well, so the
 * order of port accesses matters: the attribute flip-flop, the run of pixel mask reads and the DAC
 * component counters all carry over from one access to the next. A mode load replaces nearly all
 * of that state from a table, bypassing the port checks.
 */
#include "pc/vga_registers.h"

#include <cstddef>

namespace pc {
namespace {

constexpr uint16_t P(VgaPort p) {
  return static_cast<uint16_t>(p);
}

// Standard register contents of the two BIOS modes the program uses.
struct ModeTable {
  uint8_t misc;
  // A position in these arrays is the register's index, so entries can't be reordered; registers
  // past the end of a table aren't loaded from it.
  std::array<uint8_t, 5> sequencer;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> graphics;
  std::array<uint8_t, 21> attribute;
};

// Memory mode 0x02 and map mask 0x03 make VideoMemory use odd/even addressing on planes 0 and 1.
constexpr ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x50, 0x9C, 0x0E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// Memory mode 0x0E and map mask 0x0F give chain-4 over all four planes, the case VideoMemory
// copies in whole groups.
constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x0E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// The BIOS default palette: the sixteen EGA colours, a grey ramp, a colour
// cube of 216 entries, and black for the last eight.
void LoadDefaultPalette(std::array<std::array<uint8_t, 3>, 256>& palette) {
  static constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};
  palette = {};
  for (int i = 0; i < 16; ++i) palette[i] = {kEga[i][0], kEga[i][1], kEga[i][2]};
  for (int i = 0; i < 16; ++i) palette[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  for (int i = 0; i < 216; ++i) {
    // The three base-6 digits of i are the red, green and blue levels, scaled from 0..5 to 0..63.
    // For i = 100 they are 2, 4, 4, so entry 132 becomes 25, 50, 50.
    const int r = i / 36, g = (i / 6) % 6, b = i % 6;
    palette[32 + i] = {static_cast<uint8_t>(r * 63 / 5), static_cast<uint8_t>(g * 63 / 5),
                       static_cast<uint8_t>(b * 63 / 5)};
  }
}

}  // namespace

void VgaRegisters::Attach(PortBus& bus) {
  // The first range covers 0x3C0..0x3CF, including ports with no case in Read or Write; those read
  // as 0xFF and ignore writes.
  bus.Claim(0x3C0, 0x10, this);
  bus.Claim(P(VgaPort::kCrtcIndex), 2, this);
  bus.Claim(P(VgaPort::kInputStatus1), 1, this);
}

// Decides whether a data port write may change a CRTC register. Register 0x11 holds the protect
// bit but lies outside the range it guards, so a program can always clear it.
bool VgaRegisters::CrtcWritable(uint8_t index) const {
  const uint8_t lock1 = state.crtc[static_cast<uint8_t>(Crtc::kS3RegisterLock1)];
  const uint8_t lock2 = state.crtc[static_cast<uint8_t>(Crtc::kS3RegisterLock2)];
  if (index <= 0x07) {
    // The protect bit guards the horizontal and vertical timing registers
    // (except the line compare bit in register 7, which we do not separate).
    return (state.crtc[static_cast<uint8_t>(Crtc::kVerticalRetraceEnd)] & 0x80) == 0 ||
           index == 0x07;
  }
  // This test must precede the range test below, which includes both lock registers; otherwise a
  // locked 0x38 could never receive its key.
  if (index == 0x38 || index == 0x39) return true;
  if (index >= 0x30 && index <= 0x3F) return lock1 == 0x48;
  if (index >= 0x40) return lock2 == 0xA5 || lock2 == 0xBD;
  return true;
}

uint8_t VgaRegisters::Read(uint16_t port) {
  // Touching any other port of this device breaks the run, so the four reads must follow one
  // another.
  if (port != P(VgaPort::kPixelMask)) state.pixel_mask_reads = 0;
  switch (static_cast<VgaPort>(port)) {
    case VgaPort::kAttributeWrite:
      return state.attribute_index;
    case VgaPort::kAttributeRead:
      // The mask drops bit 5, which is kept in the index but is not part of the register number,
      // and keeps the access inside 32 entries.
      return state.attribute[state.attribute_index & 0x1F];
    case VgaPort::kSequencerIndex:
      return state.sequencer_index;
    case VgaPort::kSequencerData:
      return state.sequencer[state.sequencer_index];
    case VgaPort::kPixelMask:
      // After four reads in a row the hidden command register answers.
      if (state.pixel_mask_reads >= 4) return state.dac_command;
      // The first four reads return the mask and the fifth returns the command register. The count
      // then stays at 4, so further reads keep returning it.
      ++state.pixel_mask_reads;
      return state.pixel_mask;
    case VgaPort::kDacReadIndex:
      return 0;  // DAC state: write mode
    case VgaPort::kDacWriteIndex:
      return state.dac_write_index;
    case VgaPort::kDacData:
      return ReadDacData();
    case VgaPort::kMiscOutputRead:
      return state.misc_output;
    case VgaPort::kGraphicsIndex:
      return state.graphics_index;
    case VgaPort::kGraphicsData:
      return state.graphics[state.graphics_index];
    case VgaPort::kCrtcIndex:
      return state.crtc_index;
    case VgaPort::kCrtcData:
      return state.crtc[state.crtc_index];
    case VgaPort::kInputStatus1:
      // Display enable (bit 0) and vertical retrace (bit 3) change from read to
      // read, so a program polling them sees them move.
      state.attribute_flip_flop_data = false;
      // Starting from 0, successive reads give 0x09, 0x00, 0x09. The flip-flop reset above lets a
      // program make sure its next 0x3C0 write is taken as an index.
      state.status_toggle ^= 0x09;
      return state.status_toggle;
    default:
      return 0xFF;
  }
}

void VgaRegisters::Write(uint16_t port, uint8_t value) {
  ++writes_;
  if (port == P(VgaPort::kPixelMask) && state.pixel_mask_reads >= 4) {
    state.dac_command = value;
    // One write closes the door again; another command write needs four fresh reads.
    state.pixel_mask_reads = 0;
    return;
  }
  state.pixel_mask_reads = 0;
  switch (static_cast<VgaPort>(port)) {
    case VgaPort::kAttributeWrite:
      // Writing 0x30 and then 0x41 selects register 0x10 with bit 5 set, then stores 0x41 there.
      // An odd number of writes leaves the two roles swapped until 0x3DA is read.
      if (!state.attribute_flip_flop_data) {
        state.attribute_index = value & 0x3F;
      } else {
        state.attribute[state.attribute_index & 0x1F] = value;
      }
      state.attribute_flip_flop_data = !state.attribute_flip_flop_data;
      break;
    case VgaPort::kMiscOutputWrite:
      state.misc_output = value;
      break;
    case VgaPort::kSequencerIndex:
      state.sequencer_index = value;
      break;
    case VgaPort::kSequencerData:
      state.sequencer[state.sequencer_index] = value;
      break;
    case VgaPort::kPixelMask:
      state.pixel_mask = value;
      break;
    case VgaPort::kDacReadIndex:
      state.dac_read_index = value;
      state.dac_read_component = 0;
      break;
    case VgaPort::kDacWriteIndex:
      state.dac_write_index = value;
      // Restarts the triple, so a colour left half written is dropped and the next byte counts as
      // red.
      state.dac_write_component = 0;
      break;
    case VgaPort::kDacData:
      WriteDacData(value);
      break;
    case VgaPort::kGraphicsIndex:
      state.graphics_index = value;
      break;
    case VgaPort::kGraphicsData:
      state.graphics[state.graphics_index] = value;
      break;
    case VgaPort::kCrtcIndex:
      state.crtc_index = value;
      break;
    case VgaPort::kCrtcData:
      // A write to a locked register is dropped silently; the index stays selected.
      if (CrtcWritable(state.crtc_index)) state.crtc[state.crtc_index] = value;
      break;
    default:
      break;
  }
}

// The DAC takes a colour as three 6-bit writes and stores it with the third;
// the write index then moves on to the next entry.
void VgaRegisters::WriteDacData(uint8_t value) {
  // Components wait in the latch so that the palette never holds a half-written colour. A value of
  // 0xFF is stored as 0x3F.
  state.dac_write_latch[state.dac_write_component] = value & 0x3F;
  if (++state.dac_write_component == 3) {
    state.palette[state.dac_write_index] = state.dac_write_latch;
    state.dac_write_component = 0;
    // The 8-bit index wraps from 255 to 0, so a long upload continues at the first entry.
    ++state.dac_write_index;
  }
}

// Reading has its own index and component counter, so it can be interleaved with writes without
// disturbing them.
uint8_t VgaRegisters::ReadDacData() {
  const uint8_t v = state.palette[state.dac_read_index][state.dac_read_component];
  if (++state.dac_read_component == 3) {
    state.dac_read_component = 0;
    ++state.dac_read_index;
  }
  return v;
}

void VgaRegisters::LoadStandardMode(uint8_t mode) {
  ++writes_;
  // The whole byte is compared, so 0x93 selects the mode 3 table.
  const ModeTable& t = mode == 0x13 ? kMode13 : kMode03;
  const uint8_t dac_command = state.dac_command;  // the BIOS knows nothing of it
  // The copy must be taken before the reset below, which clears all CRTC registers.
  const auto s3_crtc = state.crtc;
  state = State{};
  state.dac_command = dac_command;
  // The 8-bit counter runs from 0x30 to 0xFF and ends when it wraps to 0. The lock registers are
  // in this range, so an unlocked card stays unlocked across a mode load.
  for (uint8_t i = 0x30; i != 0; ++i) state.crtc[i] = s3_crtc[i];  // extended registers survive
  state.misc_output = t.misc;
  for (std::size_t i = 0; i < t.sequencer.size(); ++i) state.sequencer[i] = t.sequencer[i];
  // Stores directly instead of through Write, so neither protect bit nor locks can block the load.
  // Both tables put 0x0E in register 0x11, which leaves registers 0..7 writable afterwards.
  for (std::size_t i = 0; i < t.crtc.size(); ++i) state.crtc[i] = t.crtc[i];
  for (std::size_t i = 0; i < t.graphics.size(); ++i) state.graphics[i] = t.graphics[i];
  for (std::size_t i = 0; i < t.attribute.size(); ++i) state.attribute[i] = t.attribute[i];
  state.attribute_index = 0x20;  // palette address source on: display running
  LoadDefaultPalette(state.palette);
}

}  // namespace pc
