// The default display path: every FrameBuffer pixel shown as three scan lines
// (red, green, blue levels of a 255-colour palette of three ramps) on the
// unchained 320 x 400 screen, two pages at 0x0000 and 0x8000.
#include <array>
#include <cstring>

#include "display/channel_map.h"
#include "display/output.h"
#include "display/output_pass.h"
#include "raytrace/ray_budget.h"
#include "state/intro.h"

namespace q2 {
namespace {

constexpr uint8_t kGreenBase = 85;
constexpr uint8_t kBlueBase = 170;
constexpr uint16_t kPageBytes = 0x8000;
constexpr int kLineBytes = 80;               // one scan line of the unchained screen
constexpr int kBlockBytes = 3 * kLineBytes;  // one FrameBuffer row: red, green, blue lines
constexpr uint16_t kMapMaskAllPlanes = 0x0F02;
constexpr uint16_t kMapMaskPlanes23 = 0x0C02;

// What the two passes write, row after row (the rows are contiguous in
// video memory).
using PassBytes = std::array<uint8_t, kBufferRows * kBlockBytes>;

// Three ramps from black to full colour, each turning towards white, in the
// order they are loaded. Entry 255 keeps the BIOS colour.
void LoadPalette(Intro& intro) {
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro.pc, i, i, 0, 0);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro.pc, 63 + k, 63, 3 * k, 3 * k);
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro.pc, kGreenBase + i, 0, i, 0);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro.pc, 148 + k, 3 * k, 63, 3 * k);
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro.pc, kBlueBase + i, 0, 0, i);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro.pc, 233 + k, 3 * k, 3 * k, 63);
}

// Palette entries by channel value for each line of a pixel block: the
// level on the red line, 85 + level on the green, 170 + level on the blue.
struct LineEntries {
  std::array<uint8_t, 256> red, green, blue;
};

LineEntries MakeLineEntries(const std::array<uint8_t, 256>& map) {
  LineEntries e;
  for (int i = 0; i < 256; ++i) {
    e.red[i] = map[i];
    e.green[i] = static_cast<uint8_t>(kGreenBase + map[i]);
    e.blue[i] = static_cast<uint8_t>(kBlueBase + map[i]);
  }
  return e;
}

// Bytes 2k and 2k + 1 of a line: the entries of pixels P and Q, as one
// little-endian 16-bit store.
void StorePair(uint8_t* to, uint8_t p, uint8_t q) {
  const auto pair = static_cast<uint16_t>(p | (q << 8));
  std::memcpy(to, &pair, 2);
}

// The three scan lines of one row for both passes: pixels 4k and 4k + 2 give
// the first pass's bytes at 2k and 2k + 1 of each line, pixels 4k + 1 and
// 4k + 3 the second pass's.
void PassLines(const LineEntries& e, const uint32_t* row, uint8_t* first, uint8_t* second) {
  for (int k = 0; k < 40; ++k) {
    const uint32_t p0 = row[4 * k], p1 = row[4 * k + 1];
    const uint32_t q0 = row[4 * k + 2], q1 = row[4 * k + 3];
    StorePair(first + 2 * k, e.red[Red(p0)], e.red[Red(q0)]);
    StorePair(first + kLineBytes + 2 * k, e.green[Green(p0)], e.green[Green(q0)]);
    StorePair(first + 2 * kLineBytes + 2 * k, e.blue[Blue(p0)], e.blue[Blue(q0)]);
    StorePair(second + 2 * k, e.red[Red(p1)], e.red[Red(q1)]);
    StorePair(second + kLineBytes + 2 * k, e.green[Green(p1)], e.green[Green(q1)]);
    StorePair(second + 2 * kLineBytes + 2 * k, e.blue[Blue(p1)], e.blue[Blue(q1)]);
  }
}

}  // namespace

void SetupFakeTruecolor(Intro& intro) {
  SetVideoMode(intro.pc, 0x13);
  LoadPalette(intro);
  intro.display.ChannelMap = BuildChannelMap(kFakeTruecolorCurve);
  intro.display.ImageWidth = kImageWidth;
  intro.display.ImageHeight = kImageHeight;
  SetUnchained256(intro.pc);
  SetCellHeight(intro.pc, 0);
}

// Both passes see every pixel once, with the values before its fold; the
// first pass writes through all four planes (a byte covers four columns),
// the second through planes 2 and 3 only, replacing the right half of each
// byte's columns with the odd pixels. Both write the same addresses.
void PresentFakeTruecolor(Intro& intro) {
  UpdateBlockChange(intro);
  DisplayState& d = intro.display;
  d.DisplayPage = static_cast<uint8_t>(1 - d.DisplayPage);
  const auto destination = static_cast<uint16_t>(d.DisplayPage * kPageBytes +
                                                 (kCentreRow - d.ImageHeight / 2) * kBlockBytes);
  const LineEntries entries = MakeLineEntries(d.ChannelMap);
  PassBytes first_pass, second_pass;
  std::array<uint32_t, kImageWidth> original;
  uint32_t sum = 0;
  const int rows = DrawnRows(d.ImageHeight);
  for (int y = 0; y < rows; ++y) {
    intro.pc.cpu.Charge(uint64_t{kImageWidth} * intro.costs.fold_pixel);
    sum += FoldRow(intro.blocks.FrameBuffer + PixelOffset(0, y),
                   intro.blocks.RayBuffer + PixelOffset(0, y),
                   intro.raytrace.BlockChangeMap[y / 8].data(), original.data());
    PassLines(entries, original.data(), first_pass.data() + kBlockBytes * y,
              second_pass.data() + kBlockBytes * y);
  }
  const auto bytes = static_cast<size_t>(rows) * kBlockBytes;
  ChargePortAccesses(intro, 1);
  intro.pc.Out16(0x3C4, kMapMaskAllPlanes);
  ChargeVideoWrites(intro, bytes);
  intro.pc.vram.CpuWriteBlock(destination, first_pass.data(), bytes);
  ChargePortAccesses(intro, 1);
  intro.pc.Out16(0x3C4, kMapMaskPlanes23);
  ChargeVideoWrites(intro, bytes);
  intro.pc.vram.CpuWriteBlock(destination, second_pass.data(), bytes);
  d.ImageEnergy = AddImageEnergy(d.ImageEnergy, sum);
  ChargePortAccesses(intro, kMaskedRegisterAccesses);
  WriteCrtcMasked(intro.pc, 0x0C, 0xFF, static_cast<uint8_t>(d.DisplayPage * 0x80));
}

}  // namespace q2
