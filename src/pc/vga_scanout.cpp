#include "pc/vga_scanout.h"

#include <cstring>
#include <type_traits>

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

// The plane address of each character clock of a memory row.
void RowAddresses(const CrtcLayout& l, uint16_t row_counter,
                  std::array<uint16_t, kCharClocks>& addresses) {
  for (int c = 0; c < kCharClocks; ++c) {
    const auto counter =
        static_cast<uint16_t>(row_counter + (static_cast<unsigned>(c) >> l.count_shift));
    addresses[c] = PlaneAddress(l, counter);
  }
}

// Character clock c of a row fetches at plane address list[c].
struct ListAddress {
  const uint16_t* list;
  uint16_t operator()(int c) const { return list[c]; }
};

// Character clock c of a row fetches at first + stride x c, inside the plane.
struct RunAddress {
  unsigned first;
  unsigned stride;
  unsigned operator()(int c) const { return first + stride * static_cast<unsigned>(c); }
};

// Byte and doubleword addressing without count-by-two or -four step the plane
// address by 1 or 4 per character clock; a row whose addresses do not wrap
// round the plane is such a run. Returns false for any other row.
bool RowRun(const CrtcLayout& l, uint16_t row_counter, RunAddress& run) {
  if (l.count_shift != 0 || l.addressing == Addressing::kWord) return false;
  run.stride = l.addressing == Addressing::kByte ? 1u : 4u;
  run.first = PlaneAddress(l, row_counter);
  return run.first + run.stride * (kCharClocks - 1) < VideoMemory::kPlaneSize;
}

// DAC components widened to 8 bits: v x 255 / max, rounded (no exact ties).
template <unsigned kMax>
constexpr std::array<uint8_t, kMax + 1> WidenTable() {
  std::array<uint8_t, kMax + 1> t{};
  for (unsigned v = 0; v <= kMax; ++v) t[v] = static_cast<uint8_t>((v * 255 + kMax / 2) / kMax);
  return t;
}
constexpr auto kWiden5 = WidenTable<31>();
constexpr auto kWiden6 = WidenTable<63>();

// RGB888 in bytes 0..2 of each entry (little-endian), byte 3 zero.
using ColorTable = std::array<uint32_t, 256>;

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return r | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}

void BuildPaletteTable(const VgaRegisters::State& s, ColorTable& table) {
  for (unsigned i = 0; i < 256; ++i) {
    const auto& e = s.palette[i & s.pixel_mask];
    table[i] = Rgb(kWiden6[e[0] & 0x3Fu], kWiden6[e[1] & 0x3Fu], kWiden6[e[2] & 0x3Fu]);
  }
}

// Whether two runs of the same stride fetch the same bytes: the spans of
// memory they cover are equal (the bytes between the fetched ones as well,
// which costs a few rows that could have been reused and nothing more).
bool SameRunBytes(const std::array<VideoMemory::Plane, 4>& planes, const RunAddress& a,
                  const RunAddress& b) {
  if (a.stride != b.stride) return false;
  const size_t span = a.stride * (kCharClocks - 1) + 1;
  for (const auto& plane : planes) {
    if (std::memcmp(plane.data() + a.first, plane.data() + b.first, span) != 0) return false;
  }
  return true;
}

// Twelve bytes as one 64-bit and one 32-bit store, built in registers.
void Store12(uint8_t* to, uint32_t w0, uint32_t w1, uint32_t w2) {
  const uint64_t low = w0 | (uint64_t{w1} << 32);
  std::memcpy(to, &low, 8);
  std::memcpy(to + 8, &w2, 4);
}

// One dot as a 4-byte store whose top byte (zero) the next dot overwrites.
void StoreDot(uint8_t* to, uint32_t rgb) {
  std::memcpy(to, &rgb, 4);
}

// The four dots of a character clock from one byte of each plane's word:
// byte n of the words is clock n of the four.
void StoreClocksFromWords(uint8_t* to, const ColorTable& table, uint32_t w0, uint32_t w1,
                          uint32_t w2, uint32_t w3) {
  for (unsigned n = 0; n < 4; ++n, to += 12) {
    StoreDot(to, table[(w0 >> (8 * n)) & 0xFFu]);
    StoreDot(to + 3, table[(w1 >> (8 * n)) & 0xFFu]);
    StoreDot(to + 6, table[(w2 >> (8 * n)) & 0xFFu]);
    StoreDot(to + 9, table[(w3 >> (8 * n)) & 0xFFu]);
  }
}

// A byte-mode run fetches four consecutive clocks with one load per plane.
// Converts all but the row's last four clocks (whose last store must stay
// inside the row) and returns the first clock left.
int ConvertPaletteByteRun(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                          const uint8_t* p3, unsigned first, const ColorTable& table,
                          uint8_t* row) {
  int c = 0;
  for (; c + 4 < kCharClocks; c += 4) {
    uint32_t w0, w1, w2, w3;
    std::memcpy(&w0, p0 + first + c, 4);
    std::memcpy(&w1, p1 + first + c, 4);
    std::memcpy(&w2, p2 + first + c, 4);
    std::memcpy(&w3, p3 + first + c, 4);
    StoreClocksFromWords(row + 12 * c, table, w0, w1, w2, w3);
  }
  return c;
}

// Each character clock shows planes 0..3 at its address as four dots. All but
// the row's last clock store dot by dot, overlapping; the last one stays
// inside the row.
template <class Address>
void ConvertPalette(const std::array<VideoMemory::Plane, 4>& planes, Address address,
                    const ColorTable& table, uint8_t* row) {
  const uint8_t* p0 = planes[0].data();
  const uint8_t* p1 = planes[1].data();
  const uint8_t* p2 = planes[2].data();
  const uint8_t* p3 = planes[3].data();
  int c = 0;
  if constexpr (std::is_same_v<Address, RunAddress>) {
    if (address.stride == 1) c = ConvertPaletteByteRun(p0, p1, p2, p3, address.first, table, row);
  }
  for (; c < kCharClocks - 1; ++c) {
    const auto at = address(c);
    uint8_t* to = row + 12 * c;
    StoreDot(to, table[p0[at]]);
    StoreDot(to + 3, table[p1[at]]);
    StoreDot(to + 6, table[p2[at]]);
    StoreDot(to + 9, table[p3[at]]);
  }
  const auto at = address(c);
  const uint32_t a = table[p0[at]], b = table[p1[at]];
  const uint32_t g = table[p2[at]], d = table[p3[at]];
  Store12(row + 12 * c, a | (b << 24), (b >> 8) | (g << 16), (g >> 16) | (d << 8));
}

// One 16-bit pixel from two consecutive dots (low byte first).
template <DacMode kMode>
uint32_t DirectColor(uint8_t lo, uint8_t hi) {
  const unsigned w = lo | (unsigned{hi} << 8);
  if constexpr (kMode == DacMode::kDirect565) {
    return Rgb(kWiden5[w >> 11], kWiden6[(w >> 5) & 0x3Fu], kWiden5[w & 0x1Fu]);
  } else {
    return Rgb(kWiden5[(w >> 10) & 0x1Fu], kWiden5[(w >> 5) & 0x1Fu], kWiden5[w & 0x1Fu]);
  }
}

// Planes 0 and 1 of a character clock form one pixel, planes 2 and 3 the
// next; each is shown on two dots.
template <DacMode kMode, class Address>
void ConvertDirect(const std::array<VideoMemory::Plane, 4>& planes, Address address, uint8_t* row) {
  const uint8_t* p0 = planes[0].data();
  const uint8_t* p1 = planes[1].data();
  const uint8_t* p2 = planes[2].data();
  const uint8_t* p3 = planes[3].data();
  for (int c = 0; c < kCharClocks; ++c) {
    const auto at = address(c);
    const uint32_t a = DirectColor<kMode>(p0[at], p1[at]);
    const uint32_t g = DirectColor<kMode>(p2[at], p3[at]);
    Store12(row + 12 * c, a | (a << 24), (a >> 8) | (g << 16), (g >> 16) | (g << 8));
  }
}

template <class Address>
void ConvertRow(const std::array<VideoMemory::Plane, 4>& planes, Address address, DacMode mode,
                const ColorTable& table, uint8_t* row) {
  switch (mode) {
    case DacMode::kPalette:
      ConvertPalette(planes, address, table, row);
      break;
    case DacMode::kDirect565:
      ConvertDirect<DacMode::kDirect565>(planes, address, row);
      break;
    case DacMode::kDirect555:
      ConvertDirect<DacMode::kDirect555>(planes, address, row);
      break;
  }
}

// Rows whose addresses form a run take the run; others (and all rows when
// runs are not allowed) take the per-clock address list.
void ScanoutRows(const Pc& pc, Picture& out, bool allow_runs) {
  const VgaRegisters::State& s = pc.vga.state;
  const CrtcLayout layout = ReadLayout(s);
  if (!layout.graphics256) {
    out.rgb.fill(0);
    return;
  }
  const DacMode mode = DecodeDacCommand(s.dac_command);
  ColorTable table{};
  if (mode == DacMode::kPalette) BuildPaletteTable(s, table);
  const auto& planes = pc.vram.Planes();

  std::array<uint16_t, kCharClocks> addresses{};
  RunAddress last_run{};  // the last row shown, when it was a run (stride 0: not)
  int shown_row = -1;
  for (int line = 0; line < Picture::kHeight; ++line) {
    uint8_t* row = out.rgb.data() + static_cast<size_t>(line) * kRowBytes;
    const int memory_row = line / layout.lines_per_row;
    if (memory_row == shown_row) {
      std::memcpy(row, row - kRowBytes, kRowBytes);  // the same memory row again
      continue;
    }
    const auto counter = static_cast<uint16_t>(layout.start + memory_row * layout.row_step);
    RunAddress run{};
    if (allow_runs && RowRun(layout, counter, run)) {
      if (line > 0 && last_run.stride != 0 && SameRunBytes(planes, run, last_run)) {
        std::memcpy(row, row - kRowBytes, kRowBytes);  // the same bytes as the last row shown
      } else {
        ConvertRow(planes, run, mode, table, row);
      }
      last_run = run;
    } else {
      last_run = RunAddress{};
      RowAddresses(layout, counter, addresses);
      ConvertRow(planes, ListAddress{addresses.data()}, mode, table, row);
    }
    shown_row = memory_row;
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
  ScanoutRows(pc, out, true);
}

void ScanoutByClock(const Pc& pc, Picture& out) {
  ScanoutRows(pc, out, false);
}

}  // namespace pc
