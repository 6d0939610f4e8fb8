#pragma once
// The tables built once at start-up (BuildTables). WarpTable and GlowMaps
// live in their own 64 KiB blocks (MemoryBlocks); the block-change arrays
// belong to the ray budget (RaytraceState); FontBitmap to the text code.
#include <array>
#include <cstdint>

namespace q2 {

// One glow map of the GlowMaps block: a 128 x 128 quadrant per channel, the
// red, green and blue maps one after the other.
inline constexpr uint32_t kGlowMapBytes = 16384;

struct Tables {
  std::array<uint8_t, 256> WaveTable{};
  // AbsDiff is centred: AbsDiff[kAbsDiffCentre + d] = |d| for d = -113..113.
  static constexpr int kAbsDiffCentre = 113;
  std::array<uint8_t, 227> AbsDiff{};
  std::array<uint8_t, 256> ChangeBonus{};
  std::array<uint8_t, 16384> SqrtTable{};
  std::array<std::array<uint16_t, 128>, 3> GlowProfiles{};    // radii 107, 117, 127
  std::array<std::array<uint16_t, 128>, 3> DiscHalfWidths{};  // radii 70, 40, 20
};

}  // namespace q2
