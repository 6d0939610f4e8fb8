// The HiColor display path: mode 0x13 with the DAC in direct colour, each
// FrameBuffer pixel one 16-bit word (5-6-5 or 5-5-5), each memory row shown on
// three scan lines. Only page 0 is used.
#include <array>
#include <cstring>

#include "display/channel_map.h"
#include "display/output.h"
#include "display/output_pass.h"
#include "driver/intro.h"
#include "raytrace/ray_budget.h"

namespace q2 {
namespace {

constexpr int kRowBytes = 320;  // a chained mode 0x13 memory row: 160 words

uint16_t Pack565(const DisplayState& d, uint32_t pixel) {
  return static_cast<uint16_t>((d.ChannelMap5[Red(pixel)] << 11) |
                               (d.ChannelMap[Green(pixel)] << 3) | d.ChannelMap5[Blue(pixel)]);
}

uint16_t Pack555(const DisplayState& d, uint32_t pixel) {
  return static_cast<uint16_t>((d.ChannelMap5[Red(pixel)] << 10) |
                               (d.ChannelMap[Green(pixel)] << 2) | d.ChannelMap5[Blue(pixel)]);
}

template <uint16_t (*Pack)(const DisplayState&, uint32_t)>
void PresentHiColor(Intro& intro) {
  UpdateBlockChange(intro);
  DisplayState& d = intro.display;
  d.DisplayPage = 0;
  const auto destination = static_cast<uint16_t>((kCentreRow - d.ImageHeight / 2) * kRowBytes);
  uint32_t sum = 0;
  std::array<uint32_t, kImageWidth> original;
  std::array<uint8_t, kRowBytes> words;
  const int rows = DrawnRows(d.ImageHeight);
  for (int y = 0; y < rows; ++y) {
    sum += FoldRow(intro.blocks.FrameBuffer + PixelOffset(0, y),
                   intro.blocks.RayBuffer + PixelOffset(0, y),
                   intro.raytrace.BlockChangeMap[y / 8].data(), original.data());
    for (int k = 0; k < 80; ++k) {
      // P = 2k in the low half, Q = 2k + 1 in the high half: little-endian,
      // P's word at +4k and Q's at +4k + 2.
      const uint32_t pair =
          Pack(d, original[2 * k]) | (uint32_t{Pack(d, original[2 * k + 1])} << 16);
      std::memcpy(words.data() + 4 * k, &pair, 4);
    }
    intro.pc.vram.CpuWriteBlock(static_cast<uint16_t>(destination + kRowBytes * y), words.data(),
                                words.size());
  }
  d.ImageEnergy = AddImageEnergy(d.ImageEnergy, sum);
  WriteCrtcMasked(intro, 0x0C, 0xFF, static_cast<uint8_t>(d.DisplayPage * 0x80));
}

}  // namespace

void SetupHiColor(Intro& intro) {
  SetVideoMode(intro, 0x13);
  UnlockExtendedCrtc(intro);
  intro.display.ImageWidth = kImageWidth;
  intro.display.ImageHeight = kImageHeight;
  SetCellHeight(intro, 2);
  SetDacCommand(intro, intro.settings.HiColorDacValue);
  const std::array<uint8_t, 256> levels = BuildChannelMap(kHiColorCurve);
  const uint8_t mask = intro.settings.HiColor15Bit ? 0xF8 : 0xFC;
  for (int i = 0; i < 256; ++i) {
    intro.display.ChannelMap5[i] = static_cast<uint8_t>(levels[i] / 8);
    intro.display.ChannelMap[i] = static_cast<uint8_t>(levels[i] & mask);
  }
}

void PresentHiColor16(Intro& intro) {
  PresentHiColor<Pack565>(intro);
}
void PresentHiColor15(Intro& intro) {
  PresentHiColor<Pack555>(intro);
}

}  // namespace q2
