/*
 * Tabulates a two-piece tone curve over all 256 channel values, so the per-pixel work is a lookup.
 */
#include "display/channel_map.h"

#include "state/numeric.h"

namespace q2 {
namespace {

constexpr int kLastLowValue = 116;
constexpr float kGamma = 1.4f;  // as a single: 1.39999997615814208984375

uint8_t Level(int i, const ChannelCurve& curve) {
  const float x = static_cast<float>(i / 255.0);
  const float p = SignedPow(x, kGamma);
  // The pieces meet near p = 1/3, where 3p reaches 1 and 1.5p - 0.5 leaves 0: with the 63/21/63
  // curve, 116 gives level 62 and 117 gives 64.
  if (i <= kLastLowValue) {
    const float t = Clamp01(SignedPow(static_cast<float>(3.0L * p), 0.5f));
    return Low8(Trunc(double{t} * curve.low_scale));
  }
  const float u = static_cast<float>(double{p} * 3.0 / 2.0 - 0.5);
  const float t = Clamp01(SignedPow(u, 0.5f));
  return Low8(Trunc(double{t} * curve.high_scale + curve.high_offset));
}

}  // namespace

std::array<uint8_t, 256> BuildChannelMap(const ChannelCurve& curve) {
  std::array<uint8_t, 256> map{};
  for (int i = 0; i < 256; ++i) map[i] = Level(i, curve);
  return map;
}

}  // namespace q2
