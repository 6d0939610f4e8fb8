// The default display path: every FrameBuffer pixel shown as three scan lines
// (red, green, blue levels of a 255-colour palette of three ramps) on the
// unchained 320 x 400 screen, two pages at 0x0000 and 0x8000.
#include <array>

#include "display/channel_map.h"
#include "display/output.h"
#include "display/output_pass.h"
#include "driver/intro.h"
#include "raytrace/ray_budget.h"

namespace q2 {
namespace {

constexpr uint8_t kGreenBase = 85;
constexpr uint8_t kBlueBase = 170;
constexpr uint16_t kPageBytes = 0x8000;
constexpr int kLineBytes = 80;               // one scan line of the unchained screen
constexpr int kBlockBytes = 3 * kLineBytes;  // one FrameBuffer row: red, green, blue lines
constexpr uint16_t kMapMaskAllPlanes = 0x0F02;
constexpr uint16_t kMapMaskPlanes23 = 0x0C02;

// Three ramps from black to full colour, each turning towards white, in the
// order they are loaded. Entry 255 keeps the BIOS colour.
void LoadPalette(Intro& intro) {
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro, i, i, 0, 0);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro, 63 + k, 63, 3 * k, 3 * k);
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro, kGreenBase + i, 0, i, 0);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro, 148 + k, 3 * k, 63, 3 * k);
  for (uint8_t i = 0; i <= 63; ++i) SetDacColor(intro, kBlueBase + i, 0, 0, i);
  for (uint8_t k = 1; k <= 21; ++k) SetDacColor(intro, 233 + k, 3 * k, 3 * k, 63);
}

// One of the two passes over the picture: pixels first, first + 2 of every
// group of four, written as one byte per scan line at the same addresses in
// both passes (the map mask decides which planes, so which columns, take it).
void DrawPass(Intro& intro, int first, uint16_t destination, uint32_t& sum) {
  const DisplayState& d = intro.display;
  const auto& map = d.ChannelMap;
  const auto& changes = intro.raytrace.BlockChangeMap;
  uint8_t* frame = intro.blocks.FrameBuffer;
  uint8_t* ray = intro.blocks.RayBuffer;
  const int rows = DrawnRows(d.ImageHeight);
  std::array<uint8_t, kBlockBytes> lines{};
  for (int y = 0; y < rows; ++y) {
    const auto& row_changes = changes[y / 8];
    for (int k = 0; k < 40; ++k) {
      const int xp = 4 * k + first, xq = xp + 2;
      const uint8_t increment = row_changes[k / 2];
      const uint32_t p = FoldPixel(frame, ray, PixelOffset(xp, y), increment, sum);
      const uint32_t q = FoldPixel(frame, ray, PixelOffset(xq, y), increment, sum);
      lines[2 * k] = map[Red(p)];
      lines[2 * k + 1] = map[Red(q)];
      lines[kLineBytes + 2 * k] = static_cast<uint8_t>(kGreenBase + map[Green(p)]);
      lines[kLineBytes + 2 * k + 1] = static_cast<uint8_t>(kGreenBase + map[Green(q)]);
      lines[2 * kLineBytes + 2 * k] = static_cast<uint8_t>(kBlueBase + map[Blue(p)]);
      lines[2 * kLineBytes + 2 * k + 1] = static_cast<uint8_t>(kBlueBase + map[Blue(q)]);
    }
    intro.pc.vram.CpuWriteBlock(static_cast<uint16_t>(destination + kBlockBytes * y), lines.data(),
                                lines.size());
  }
}

}  // namespace

void SetupFakeTruecolor(Intro& intro) {
  SetVideoMode(intro, 0x13);
  LoadPalette(intro);
  intro.display.ChannelMap = BuildChannelMap(kFakeTruecolorCurve);
  intro.display.ImageWidth = kImageWidth;
  intro.display.ImageHeight = kImageHeight;
  SetUnchained256(intro);
  SetCellHeight(intro, 0);
}

void PresentFakeTruecolor(Intro& intro) {
  UpdateBlockChange(intro);
  DisplayState& d = intro.display;
  d.DisplayPage = static_cast<uint8_t>(1 - d.DisplayPage);
  const auto destination = static_cast<uint16_t>(d.DisplayPage * kPageBytes +
                                                 (kCentreRow - d.ImageHeight / 2) * kBlockBytes);
  uint32_t sum = 0;
  intro.pc.Out16(0x3C4, kMapMaskAllPlanes);
  DrawPass(intro, 0, destination, sum);
  intro.pc.Out16(0x3C4, kMapMaskPlanes23);
  DrawPass(intro, 1, destination, sum);
  d.ImageEnergy = AddImageEnergy(d.ImageEnergy, sum);
  WriteCrtcMasked(intro, 0x0C, 0xFF, static_cast<uint8_t>(d.DisplayPage * 0x80));
}

}  // namespace q2
