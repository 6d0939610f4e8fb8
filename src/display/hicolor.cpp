// The HiColor display path: mode 0x13 with the DAC in direct colour, each
// FrameBuffer pixel one 16-bit word (5-6-5 or 5-5-5), each memory row shown on
// three scan lines. Only page 0 is used.
#include <array>
#include <cstring>

#include "display/channel_map.h"
#include "display/output.h"
#include "display/output_pass.h"
#include "raytrace/ray_budget.h"
#include "state/intro.h"

namespace q2 {
namespace {

constexpr int kRowBytes = 320;  // a chained mode 0x13 memory row: 160 words

// Each channel's contribution to the pixel word, by channel value.
struct PackTables {
  std::array<uint16_t, 256> red, green, blue;
};

// 5-6-5: ChannelMap5[red] << 11 | ChannelMap[green] << 3 | ChannelMap5[blue].
PackTables Tables565(const DisplayState& d) {
  PackTables t;
  for (int i = 0; i < 256; ++i) {
    t.red[i] = static_cast<uint16_t>(d.ChannelMap5[i] << 11);
    t.green[i] = static_cast<uint16_t>(d.ChannelMap[i] << 3);
    t.blue[i] = d.ChannelMap5[i];
  }
  return t;
}

// 5-5-5: ChannelMap5[red] << 10 | ChannelMap[green] << 2 | ChannelMap5[blue].
PackTables Tables555(const DisplayState& d) {
  PackTables t;
  for (int i = 0; i < 256; ++i) {
    t.red[i] = static_cast<uint16_t>(d.ChannelMap5[i] << 10);
    t.green[i] = static_cast<uint16_t>(d.ChannelMap[i] << 2);
    t.blue[i] = d.ChannelMap5[i];
  }
  return t;
}

uint32_t Pack(const PackTables& t, uint32_t pixel) {
  return uint32_t{t.red[Red(pixel)]} | t.green[Green(pixel)] | t.blue[Blue(pixel)];
}

// The picture's rows are contiguous in video memory: one block write.
using PictureBytes = std::array<uint8_t, kBufferRows * kRowBytes>;

template <PackTables (*MakeTables)(const DisplayState&)>
void PresentHiColor(Intro& intro) {
  UpdateBlockChange(intro);
  DisplayState& d = intro.display;
  d.DisplayPage = 0;
  const auto destination = static_cast<uint16_t>((kCentreRow - d.ImageHeight / 2) * kRowBytes);
  const PackTables tables = MakeTables(d);
  uint32_t sum = 0;
  std::array<uint32_t, kImageWidth> original;
  PictureBytes words;
  const int rows = DrawnRows(d.ImageHeight);
  for (int y = 0; y < rows; ++y) {
    intro.pc.cpu.Charge(uint64_t{kImageWidth} * intro.costs.hicolor_pixel);
    sum += FoldRow(intro.blocks.FrameBuffer + PixelOffset(0, y),
                   intro.blocks.RayBuffer + PixelOffset(0, y),
                   intro.raytrace.BlockChangeMap[y / 8].data(), original.data());
    uint8_t* row = words.data() + kRowBytes * y;
    for (int k = 0; k < 80; ++k) {
      // P = 2k in the low half, Q = 2k + 1 in the high half: little-endian,
      // P's word at +4k and Q's at +4k + 2.
      const uint32_t pair =
          Pack(tables, original[2 * k]) | (Pack(tables, original[2 * k + 1]) << 16);
      std::memcpy(row + 4 * k, &pair, 4);
    }
  }
  ChargeVideoWrites(intro, static_cast<size_t>(rows) * kRowBytes);
  intro.pc.vram.CpuWriteBlock(destination, words.data(), static_cast<size_t>(rows) * kRowBytes);
  d.ImageEnergy = AddImageEnergy(d.ImageEnergy, sum);
  ChargePortAccesses(intro, kMaskedRegisterAccesses);
  WriteCrtcMasked(intro.pc, 0x0C, 0xFF, static_cast<uint8_t>(d.DisplayPage * 0x80));
}

}  // namespace

void SetupHiColor(Intro& intro) {
  SetVideoMode(intro.pc, 0x13);
  UnlockExtendedCrtc(intro.pc);
  intro.display.ImageWidth = kImageWidth;
  intro.display.ImageHeight = kImageHeight;
  SetCellHeight(intro.pc, 2);
  SetDacCommand(intro.pc, intro.settings.HiColorDacValue);
  const std::array<uint8_t, 256> levels = BuildChannelMap(kHiColorCurve);
  const uint8_t mask = intro.settings.HiColor15Bit ? 0xF8 : 0xFC;
  for (int i = 0; i < 256; ++i) {
    intro.display.ChannelMap5[i] = static_cast<uint8_t>(levels[i] / 8);
    intro.display.ChannelMap[i] = static_cast<uint8_t>(levels[i] & mask);
  }
}

void PresentHiColor16(Intro& intro) {
  PresentHiColor<Tables565>(intro);
}
void PresentHiColor15(Intro& intro) {
  PresentHiColor<Tables555>(intro);
}

}  // namespace q2
