#include "pc/vga_scanout.h"

#include <cstring>

#include "pc/pc.h"

namespace pc {
namespace {

constexpr int kCharClocks = Picture::kWidth / 4;
constexpr int kRowBytes = Picture::kWidth * 3;

enum class Addressing { kByte, kWord, kDoubleword };

// The CRTC's view of memory, read from the registers once per picture.
struct CrtcLayout {
  bool graphics256 = false;
  Addressing addressing = Addressing::kByte;
  unsigned word_wrap_bit = 13;
  unsigned count_shift = 0;
  uint16_t start = 0;
  uint16_t row_step = 0;
  int lines_per_row = 1;
};

CrtcLayout ReadLayout(const VgaRegisters::State& s) {
  CrtcLayout l;
  const uint8_t underline = s.crtc[static_cast<uint8_t>(Crtc::kUnderlineLocation)];
  const uint8_t mode_control = s.crtc[static_cast<uint8_t>(Crtc::kModeControl)];
  const uint8_t max_scan = s.crtc[static_cast<uint8_t>(Crtc::kMaxScanLine)];
  l.graphics256 = (s.graphics[static_cast<uint8_t>(Graphics::kMode)] & 0x40) != 0 &&
                  (s.attribute[static_cast<uint8_t>(Attribute::kModeControl)] & 0x40) != 0;
  if (underline & 0x40) {
    l.addressing = Addressing::kDoubleword;
  } else if (mode_control & 0x40) {
    l.addressing = Addressing::kByte;
  } else {
    l.addressing = Addressing::kWord;
  }
  l.word_wrap_bit = (mode_control & 0x20) ? 15 : 13;
  l.count_shift = (underline & 0x20) ? 2 : (mode_control & 0x08) ? 1 : 0;
  l.start = static_cast<uint16_t>((s.crtc[static_cast<uint8_t>(Crtc::kStartAddressHigh)] << 8) |
                                  s.crtc[static_cast<uint8_t>(Crtc::kStartAddressLow)]);
  l.row_step = static_cast<uint16_t>(2 * s.crtc[static_cast<uint8_t>(Crtc::kOffset)]);
  l.lines_per_row = ((max_scan & 0x1F) + 1) * ((max_scan & 0x80) ? 2 : 1);
  return l;
}

uint16_t PlaneAddress(const CrtcLayout& l, uint16_t counter) {
  switch (l.addressing) {
    case Addressing::kDoubleword:
      return static_cast<uint16_t>(counter << 2);
    case Addressing::kWord:
      return static_cast<uint16_t>((counter << 1) | ((counter >> l.word_wrap_bit) & 1u));
    case Addressing::kByte:
      break;
  }
  return counter;
}

// The dots of one memory row, as the attribute controller hands them on.
void FetchRow(const VideoMemory& vram, const CrtcLayout& l, uint16_t row_counter,
              std::array<uint8_t, Picture::kWidth>& dots) {
  const auto& planes = vram.Planes();
  for (int c = 0; c < kCharClocks; ++c) {
    const uint16_t counter =
        static_cast<uint16_t>(row_counter + (static_cast<unsigned>(c) >> l.count_shift));
    const uint16_t a = PlaneAddress(l, counter);
    dots[4 * c + 0] = planes[0][a];
    dots[4 * c + 1] = planes[1][a];
    dots[4 * c + 2] = planes[2][a];
    dots[4 * c + 3] = planes[3][a];
  }
}

constexpr uint8_t Widen6(unsigned v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}
constexpr uint8_t Widen5(unsigned v) {
  return static_cast<uint8_t>((v * 255 + 15) / 31);
}

// RGB888 in bytes 0..2 of each entry, so one 32-bit store writes a dot (the
// fourth byte is overwritten by the next dot).
using ColorTable = std::array<uint32_t, 256>;

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return r | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

void BuildPaletteTable(const VgaRegisters::State& s, ColorTable& table) {
  for (unsigned i = 0; i < 256; ++i) {
    const auto& e = s.palette[i & s.pixel_mask];
    table[i] = Rgb(Widen6(e[0] & 0x3Fu), Widen6(e[1] & 0x3Fu), Widen6(e[2] & 0x3Fu));
  }
}

void ConvertPalette(const std::array<uint8_t, Picture::kWidth>& dots, const ColorTable& table,
                    uint8_t* row) {
  for (int x = 0; x < Picture::kWidth; ++x) {
    const uint32_t v = table[dots[x]];
    std::memcpy(row + 3 * x, &v, 4);
  }
}

// One 16-bit pixel from two consecutive dots (low byte first).
uint32_t DirectColor(DacMode mode, uint8_t lo, uint8_t hi) {
  const unsigned w = lo | (unsigned{hi} << 8);
  if (mode == DacMode::kDirect565)
    return Rgb(Widen5(w >> 11), Widen6((w >> 5) & 0x3Fu), Widen5(w & 0x1Fu));
  return Rgb(Widen5((w >> 10) & 0x1Fu), Widen5((w >> 5) & 0x1Fu), Widen5(w & 0x1Fu));
}

void ConvertDirect(const std::array<uint8_t, Picture::kWidth>& dots, DacMode mode, uint8_t* row) {
  for (int x = 0; x < Picture::kWidth; x += 2) {
    const uint32_t v = DirectColor(mode, dots[x], dots[x + 1]);
    std::memcpy(row + 3 * x, &v, 4);
    std::memcpy(row + 3 * x + 3, &v, 4);
  }
}

}  // namespace

DacMode DecodeDacCommand(uint8_t command) {
  switch (command & 0xE0) {
    case 0x80:
    case 0xE0:
      return DacMode::kDirect565;
    case 0xA0:
    case 0xC0:
      return DacMode::kDirect555;
    default:
      return DacMode::kPalette;
  }
}

void Scanout(const Pc& pc, Picture& out) {
  const VgaRegisters::State& s = pc.vga.state;
  const CrtcLayout layout = ReadLayout(s);
  if (!layout.graphics256) {
    out.rgb.fill(0);
    return;
  }
  const DacMode mode = DecodeDacCommand(s.dac_command);
  ColorTable table{};
  if (mode == DacMode::kPalette) BuildPaletteTable(s, table);

  std::array<uint8_t, Picture::kWidth> dots{};
  // One spare byte: the last dot's 32-bit store reaches one byte further.
  std::array<uint8_t, kRowBytes + 1> row{};
  int shown_row = -1;
  for (int line = 0; line < Picture::kHeight; ++line) {
    const int memory_row = line / layout.lines_per_row;
    if (memory_row != shown_row) {
      const auto counter = static_cast<uint16_t>(layout.start + memory_row * layout.row_step);
      FetchRow(pc.vram, layout, counter, dots);
      if (mode == DacMode::kPalette) {
        ConvertPalette(dots, table, row.data());
      } else {
        ConvertDirect(dots, mode, row.data());
      }
      shown_row = memory_row;
    }
    std::memcpy(out.rgb.data() + static_cast<size_t>(line) * kRowBytes, row.data(), kRowBytes);
  }
}

}  // namespace pc
