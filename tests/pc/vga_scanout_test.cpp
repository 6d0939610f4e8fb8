/*
 * Checks the picture that Scanout draws from video memory, CRTC registers and the DAC against
 * colours worked out independently in the tests. The fixture sets mode 0x13 and loads a palette in
 * which each index has its own colour; a test then changes registers through the ports, fills the
 * planes, calls `pc::Scanout` and compares single dots. Expected colours follow the same path in
 * small steps: plane address, `Pattern` byte, `PaletteColour`, `Widen`. The picture changes only
 * when Scanout runs, so it must be called again after each register or memory change.
 */
#include "pc/vga_scanout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "pc/pc.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Expected colours from the DAC's rule, in floating point: v x 255 / max, rounded.
uint8_t Widen(unsigned v, unsigned max) {
  // Both maxima in use, 63 and 31, are odd, so the quotient never falls exactly on a half and the
  // rounding direction for ties cannot matter. For example 32 of 63 is 129.52 and gives 130.
  return static_cast<uint8_t>(std::lround(v * 255.0 / max));
}

struct ScanoutTest : ::testing::Test {
  pc::Pc machine;
  std::unique_ptr<pc::Picture> picture = std::make_unique<pc::Picture>();

  ScanoutTest() {
    SetMode(0x13);
    // Every palette entry distinguishable: red is the low six bits of the
    // index, green the high six.
    machine.Out8(0x3C8, 0);
    // The DAC moves to the next entry after every third byte, so the index is set once and the
    // components must come in the order red, green, blue.
    for (int i = 0; i < 256; ++i) {
      machine.Out8(0x3C9, static_cast<uint8_t>(i & 63));
      machine.Out8(0x3C9, static_cast<uint8_t>(i >> 2));
      machine.Out8(0x3C9, static_cast<uint8_t>(63 - (i & 63)));
    }
  }
  void SetMode(uint8_t mode) {
    pc::CpuFrame frame;
    frame.eax = mode;
    machine.Interrupt(pc::Pc::kVideoBiosVector, frame);
  }
  // Fits register pairs whose data port follows the index port. The attribute controller takes
  // index and data through one port, so Unchain writes it by hand.
  void Indexed(uint16_t port, uint8_t index, uint8_t value) {
    machine.Out8(port, index);
    machine.Out8(static_cast<uint16_t>(port + 1), value);
  }
  void Crtc(uint8_t index, uint8_t value) { Indexed(0x3D4, index, value); }
  // Leaves the CRTC index on the register read. Callers that nest it inside Crtc are fine, since
  // the argument is evaluated before Crtc selects its own index.
  uint8_t CrtcValue(uint8_t index) {
    machine.Out8(0x3D4, index);
    return machine.In8(0x3D5);
  }
  // The mode 0x13 registers turned into unchained byte-mode rows.
  void Unchain() {
    // This read resets the attribute controller's flip-flop, so the next write to 0x3C0 is taken
    // as an index and the one after it as data.
    machine.In8(0x3DA);
    // Index 0x10 with bit 5 set; without that bit the display would be cut off from the palette.
    machine.Out8(0x3C0, 0x30);
    machine.Out8(0x3C0, static_cast<uint8_t>(machine.In8(0x3C1) | 0x40));
    Indexed(0x3CE, 0x05, 0x40);
    // Sets byte addressing and clears count by two. The next line clears doubleword addressing and
    // count by four, so the counter itself is the plane address and steps once per four dots.
    Crtc(0x17, static_cast<uint8_t>((CrtcValue(0x17) & ~0x48) | 0x40));
    Crtc(0x14, static_cast<uint8_t>(CrtcValue(0x14) & ~0x60));
    Indexed(0x3C4, 0x04, 0x06);
  }
  // Must mirror the palette loaded in the constructor. Index 0xB7 has the components 55, 45 and 8,
  // which widen to 223, 182 and 32.
  Rgb PaletteColour(uint8_t index) const {
    return {Widen(index & 63u, 63), Widen(index >> 2, 63), Widen(63 - (index & 63u), 63)};
  }
  Rgb Dot(int x, int line) const {
    const size_t i = (static_cast<size_t>(line) * pc::Picture::kWidth + x) * 3;
    return {picture->rgb[i], picture->rgb[i + 1], picture->rgb[i + 2]};
  }
  static uint8_t Pattern(int plane, unsigned address) {
    return static_cast<uint8_t>(address * 7 + (address >> 8) * 3 + plane * 61);
  }
  void FillPlanes() {
    auto& planes = machine.vram.Planes();
    for (int p = 0; p < 4; ++p)
      for (unsigned a = 0; a < pc::VideoMemory::kPlaneSize; ++a) planes[p][a] = Pattern(p, a);
  }
};

TEST_F(ScanoutTest, BiosModeThirteenShowsEachRowOnTwoLines) {
  // Without the a / 320 term rows would repeat every fourth one, since 320 x 13 moves the byte
  // value by 64 a row. With it each row moves by 65, so no two of the 200 rows start with the same
  // value.
  for (unsigned a = 0; a < 64000; ++a)
    machine.vram.CpuWrite8(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 13 + a / 320));
  pc::Scanout(machine, *picture);
  for (int line = 0; line < 400; ++line) {
    for (int x = 0; x < 320; ++x) {
      const unsigned a = 320u * (line / 2) + x;
      ASSERT_EQ(Dot(x, line), PaletteColour(static_cast<uint8_t>(a * 13 + a / 320)))
          << x << "," << line;
    }
  }
}

TEST_F(ScanoutTest, UnchainedPagesInterleaveThePlanesByColumn) {
  Unchain();
  // The low five bits hold the lines per row less one.
  Crtc(0x09, static_cast<uint8_t>(CrtcValue(0x09) & ~0x1F));  // one line per row
  // Start 0xFFC0 lies 64 addresses before the plane's end, so the first line wraps to address 0 at
  // dot 256.
  for (uint16_t start : {uint16_t{0x0000}, uint16_t{0x8000}, uint16_t{0xFFC0}}) {
    // Each plane written through its own map mask.
    for (int p = 0; p < 4; ++p) {
      Indexed(0x3C4, 0x02, static_cast<uint8_t>(1 << p));
      for (unsigned a = 0; a < 65536; ++a)
        machine.vram.CpuWrite8(static_cast<uint16_t>(a), Pattern(p, a));
    }
    Crtc(0x0C, static_cast<uint8_t>(start >> 8));
    Crtc(0x0D, static_cast<uint8_t>(start));
    pc::Scanout(machine, *picture);
    for (int line = 0; line < 400; ++line) {
      for (int x = 0; x < 320; ++x) {
        // The cast wraps the address at 64K, as the display counter does.
        const auto a = static_cast<uint16_t>(start + 80 * line + x / 4);
        ASSERT_EQ(Dot(x, line), PaletteColour(Pattern(x % 4, a)))
            << "start " << start << " at " << x << "," << line;
      }
    }
  }
}

// Row addressing straight from the register rules: row r starts at counter
// start + 2 x offset x r; the counter steps per character clock (slower with
// count-by-two/four) and becomes a plane address by the addressing mode.
TEST_F(ScanoutTest, RowAddressingFollowsTheCrtcRegisters) {
  Unchain();
  FillPlanes();
  struct Case {
    const char* name;
    uint8_t underline, mode_control, max_scan, offset;
    uint16_t start;
    int lines_per_row;
    int count_shift;
    uint16_t (*address)(uint16_t);
  };
  // Offsets for the slower counters shrink so that rows still follow on: count by four takes 20
  // counts for 320 dots, and offset 10 gives 2 x 10. In the bit 13 case counter 0x2000 becomes
  // address 0x4001, reached 256 counts after the start; in the bit 15 case counter 0x8000 becomes
  // 0x0001. Cell value 0x81 is two lines, doubled to four.
  const Case cases[] = {
      {"byte", 0x00, 0x40, 0x00, 40, 0x0000, 1, 0, [](uint16_t c) { return c; }},
      {"byte, cell 3", 0x00, 0x40, 0x02, 40, 0x1234, 3, 0, [](uint16_t c) { return c; }},
      {"byte, double scan", 0x00, 0x40, 0x81, 40, 0, 4, 0, [](uint16_t c) { return c; }},
      {"byte, wide rows", 0x00, 0x40, 0x00, 64, 0xF000, 1, 0, [](uint16_t c) { return c; }},
      {"doubleword", 0x40, 0x40, 0x01, 40, 0x0100, 2, 0,
       [](uint16_t c) { return static_cast<uint16_t>(c << 2); }},
      {"word, wrap bit 13", 0x00, 0x00, 0x00, 40, 0x1F00, 1, 0,
       [](uint16_t c) { return static_cast<uint16_t>((c << 1) | ((c >> 13) & 1)); }},
      {"word, wrap bit 15", 0x00, 0x20, 0x00, 40, 0x7FC0, 1, 0,
       [](uint16_t c) { return static_cast<uint16_t>((c << 1) | ((c >> 15) & 1)); }},
      {"count by two", 0x00, 0x48, 0x00, 20, 0, 1, 1, [](uint16_t c) { return c; }},
      {"count by four", 0x20, 0x40, 0x00, 10, 0, 1, 2, [](uint16_t c) { return c; }},
  };
  for (const Case& c : cases) {
    Crtc(0x14, c.underline);
    Crtc(0x17, c.mode_control);
    Crtc(0x09, c.max_scan);
    Crtc(0x13, c.offset);
    Crtc(0x0C, static_cast<uint8_t>(c.start >> 8));
    Crtc(0x0D, static_cast<uint8_t>(c.start));
    pc::Scanout(machine, *picture);
    for (int line = 0; line < 400; ++line) {
      const auto row_start =
          static_cast<uint16_t>(c.start + 2 * c.offset * (line / c.lines_per_row));
      for (int x = 0; x < 320; ++x) {
        // Each count covers four dots, one from each plane, so x / 4 picks the clock and x % 4 the
        // plane.
        const auto counter = static_cast<uint16_t>(row_start + ((x / 4) >> c.count_shift));
        ASSERT_EQ(Dot(x, line), PaletteColour(Pattern(x % 4, c.address(counter))))
            << c.name << " at " << x << "," << line;
      }
    }
  }
}

TEST_F(ScanoutTest, PixelMaskSelectsPaletteEntries) {
  // The mask is ANDed with the byte before the palette lookup: 0xB7 & 0x0F is entry 7. The
  // neighbouring dot's byte is still 0 from the mode set.
  machine.vram.CpuWrite8(0, 0xB7);
  machine.Out8(0x3C6, 0x0F);
  pc::Scanout(machine, *picture);
  EXPECT_EQ(Dot(0, 0), PaletteColour(0x07));
  EXPECT_EQ(Dot(1, 0), PaletteColour(0x00));
}

TEST_F(ScanoutTest, SixBitDacValuesWidenToEightBitsRounded) {
  const struct {
    uint8_t v, expected;
  } cases[] = {{0, 0}, {1, 4}, {2, 8}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& c : cases) {
    // Memory is still zero, so dot 0 shows entry 0. The index goes back to 0 for each case because
    // three data writes move it on.
    machine.Out8(0x3C8, 0);
    machine.Out8(0x3C9, c.v);
    machine.Out8(0x3C9, c.v);
    machine.Out8(0x3C9, c.v);
    pc::Scanout(machine, *picture);
    EXPECT_EQ(Dot(0, 0), (Rgb{c.expected, c.expected, c.expected})) << int{c.v};
  }
}

TEST_F(ScanoutTest, ModesWithoutTheTwoHundredFiftySixColourShiftShowBlack) {
  SetMode(0x03);
  machine.vram.CpuWrite16(0, 0x1F41);
  pc::Scanout(machine, *picture);
  for (uint8_t b : picture->rgb) ASSERT_EQ(b, 0);
}

TEST(DacCommandTest, TopThreeBitsChooseThePixelFormat) {
  using pc::DacMode;
  // Commands that differ only in the low five bits appear in pairs, such as 0x80 and 0x9F, to show
  // that those bits do not matter.
  const struct {
    uint8_t command;
    DacMode mode;
  } cases[] = {{0x00, DacMode::kPalette},   {0x60, DacMode::kPalette},
               {0x7F, DacMode::kPalette},   {0x80, DacMode::kDirect565},
               {0x9F, DacMode::kDirect565}, {0xE0, DacMode::kDirect565},
               {0xFF, DacMode::kDirect565}, {0xA0, DacMode::kDirect555},
               {0xC0, DacMode::kDirect555}, {0xDF, DacMode::kDirect555}};
  for (const auto& c : cases) EXPECT_EQ(pc::DecodeDacCommand(c.command), c.mode) << int{c.command};
}

// Sixteen-bit words written as mode 0x13 bytes, shown by the DAC in each of
// its direct-colour formats.
TEST_F(ScanoutTest, DirectColourShowsTwoBytesAsOnePixelTwoDotsWide) {
  Crtc(0x09, static_cast<uint8_t>((CrtcValue(0x09) & ~0x1F) | 2));  // three lines per row
  // 0x8421 tells the formats apart: as 5-6-5 it is 16, 33, 1, while as 5-5-5 the top bit is
  // ignored and it is 1, 1, 1.
  const uint16_t words[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x7C00,
                            0x03E0, 0x8421, 0xB596, 0x5AD6, 0x0020};
  for (int row : {0, 16, 132}) {
    for (size_t i = 0; i < std::size(words); ++i) {
      // Pixels 150 to 159 take bytes 300 to 319, so the last word ends exactly at the end of the
      // 320-byte row.
      const auto at = static_cast<uint16_t>(320 * row + 2 * (i + 150));
      machine.vram.CpuWrite16(at, words[i]);
    }
  }
  for (uint8_t command : {0x80, 0xE0, 0xA0, 0xC0}) {
    machine.In8(0x3DA);
    for (int i = 0; i < 4; ++i) machine.In8(0x3C6);
    machine.Out8(0x3C6, command);
    ASSERT_EQ(machine.vga.state.dac_command, command);
    const bool six_bit_green = command == 0x80 || command == 0xE0;
    pc::Scanout(machine, *picture);
    for (int row : {0, 16, 132}) {
      for (size_t i = 0; i < std::size(words); ++i) {
        const unsigned w = words[i];
        const Rgb expected =
            six_bit_green
                ? Rgb{Widen(w >> 11, 31), Widen((w >> 5) & 63, 63), Widen(w & 31, 31)}
                : Rgb{Widen((w >> 10) & 31, 31), Widen((w >> 5) & 31, 31), Widen(w & 31, 31)};
        // A pixel's two bytes cover the two dots they would fill in palette mode, so both dots
        // must show the same colour.
        const int x = 2 * static_cast<int>(i + 150);
        for (int line = 3 * row; line < 3 * row + 3 && line < 400; ++line) {
          EXPECT_EQ(Dot(x, line), expected)
              << "command " << int{command} << " word " << w << " line " << line;
          EXPECT_EQ(Dot(x + 1, line), expected) << "command " << int{command} << " word " << w;
        }
      }
    }
    // Untouched memory gives word 0, which is black here. Through the palette the same byte would
    // show entry 0, which is full blue.
    EXPECT_EQ(Dot(0, 1), (Rgb{0, 0, 0}));
  }
}

}  // namespace
