// Scanout takes a shortcut for rows whose plane addresses step evenly; it
// must show exactly what forming every address clock by clock shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "pc/pc.h"
#include "pc/vga_scanout.h"

namespace {

// Holds one machine and two pictures, so both scanout routines draw from identical registers,
// palette and planes.
struct ScanoutByClockTest : ::testing::Test {
  pc::Pc machine;
  std::unique_ptr<pc::Picture> shortcut = std::make_unique<pc::Picture>();
  std::unique_ptr<pc::Picture> by_clock = std::make_unique<pc::Picture>();

  ScanoutByClockTest() {
    pc::CpuFrame frame;
    frame.eax = 0x13;
    machine.Interrupt(pc::Pc::kVideoBiosVector, frame);
    // Every palette entry a different colour with all three components used.
    machine.Out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
      machine.Out8(0x3C9, static_cast<uint8_t>(i & 63));
      machine.Out8(0x3C9, static_cast<uint8_t>(i >> 2));
      machine.Out8(0x3C9, static_cast<uint8_t>((i * 5) & 63));
    }
    auto& planes = machine.vram.Planes();
    for (unsigned p = 0; p < 4; ++p) {
      for (unsigned a = 0; a < pc::VideoMemory::kPlaneSize; ++a) {
        // The page term shifts the pattern by 3 every 256 addresses; without it the bytes would
        // repeat there and a wrong high address byte would go unnoticed.
        planes[p][a] = static_cast<uint8_t>(a * 7 + (a >> 8) * 3 + p * 61);
      }
    }
    // Runs of equal rows, as black borders make them: in every plane, and in
    // all planes but one.
    for (auto& plane : planes) {
      // At 80 addresses a row, 0x0A00 bytes make 32 equal rows and the 0x0F00 bytes from 0x8000
      // make 48.
      std::fill(plane.begin(), plane.begin() + 0x0A00, 0);
      std::fill(plane.begin() + 0x8000, plane.begin() + 0x8F00, 0);
    }
    // Plane 0 keeps its pattern here, so rows that match in planes 1 to 3 still differ on screen.
    for (unsigned p = 1; p < 4; ++p)
      std::fill(planes[p].begin() + 0x9000, planes[p].begin() + 0x9500, 0);
  }
  void Crtc(uint8_t index, uint8_t value) {
    machine.Out8(0x3D4, index);
    machine.Out8(0x3D5, value);
  }
  void SetDacCommand(uint8_t command) {
    // Four reads of the pixel mask port in a row make the next write to it land in the DAC's
    // command register.
    for (int i = 0; i < 4; ++i) machine.In8(0x3C6);
    machine.Out8(0x3C6, command);
  }
  // Empty when both agree, else where they first differ.
  std::string FirstDifference() {
    pc::Scanout(machine, *shortcut);
    pc::ScanoutByClock(machine, *by_clock);
    for (size_t i = 0; i < shortcut->rgb.size(); ++i) {
      if (shortcut->rgb[i] != by_clock->rgb[i]) {
        // Three bytes make a dot: byte 7 is channel 1 of dot 2.
        const size_t dot = i / 3;
        return "dot " + std::to_string(dot % pc::Picture::kWidth) + "," +
               std::to_string(dot / pc::Picture::kWidth) + " channel " + std::to_string(i % 3) +
               ": " + std::to_string(shortcut->rgb[i]) + " vs " + std::to_string(by_clock->rgb[i]);
      }
    }
    return "";
  }
};

TEST_F(ScanoutByClockTest, AgreesForEveryAddressingAndColourMode) {
  struct Case {
    const char* name;
    uint8_t underline, mode_control, max_scan, offset;
    uint16_t start;
    uint8_t dac_command, pixel_mask;
  };
  // Several starts put the plane's end inside a row. Doubleword start 0x3F80 is address 0xFE00, so
  // the wrap comes 128 counts on, 48 counts into the second 80-count row; byte start 0xFFE0 wraps
  // after 32 counts of the first.
  const Case cases[] = {
      {"chained, doubleword", 0x40, 0xA3, 0x41, 40, 0x0000, 0x00, 0xFF},
      {"doubleword, rows wrap round the plane", 0x40, 0xA3, 0x40, 40, 0x3F80, 0x00, 0xFF},
      {"unchained byte rows, second page", 0x00, 0xE3, 0x40, 40, 0x8000, 0x00, 0xFF},
      {"byte rows, every row the same memory", 0x00, 0xE3, 0x40, 0, 0x9000, 0x00, 0xFF},
      {"byte rows wrap round the plane", 0x00, 0xE3, 0x40, 40, 0xFFE0, 0x00, 0xFF},
      {"byte rows, odd start and width", 0x00, 0xE3, 0x02, 57, 0x1235, 0x00, 0x3F},
      {"word addressing", 0x00, 0xA3, 0x40, 40, 0x1F00, 0x00, 0xFF},
      {"count by two", 0x00, 0xEB, 0x40, 20, 0x0100, 0x00, 0xFF},
      {"count by four", 0x60, 0xE3, 0x40, 10, 0x0000, 0x00, 0xFF},
      {"direct 5-6-5, three lines per row", 0x40, 0xA3, 0x42, 40, 0x0000, 0x80, 0xFF},
      {"direct 5-5-5, rows wrap", 0x40, 0xA3, 0x42, 40, 0x3FC0, 0xA0, 0xFF},
      {"direct 5-6-5, byte rows", 0x00, 0xE3, 0x40, 40, 0xFFD8, 0xE0, 0xFF},
  };
  for (const Case& c : cases) {
    // The machine is shared by all cases, so each one sets every register in the table, including
    // a zero DAC command to return to the palette.
    Crtc(0x14, c.underline);
    Crtc(0x17, c.mode_control);
    Crtc(0x09, c.max_scan);
    Crtc(0x13, c.offset);
    Crtc(0x0C, static_cast<uint8_t>(c.start >> 8));
    Crtc(0x0D, static_cast<uint8_t>(c.start));
    SetDacCommand(c.dac_command);
    // The mask shares its port with the DAC command, so it is written separately, after
    // SetDacCommand has used up its four reads.
    machine.Out8(0x3C6, c.pixel_mask);
    EXPECT_EQ(FirstDifference(), "") << c.name;
  }
}

}  // namespace
