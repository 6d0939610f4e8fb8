/*
 * Evaluates a fade envelope: kWarpTunnelFade at t = 6 gives (6 - 4) * 0.25 = 0.5.
 */
#include "driver/timeline.h"

namespace q2 {

float FadeStrength(const FadeEnvelope& v, float t) {
  float f = t < v.a ? static_cast<float>((double{t} - v.s) * v.k1)
                    : static_cast<float>((double{v.e} - t) * v.k2);
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  return f;
}

}  // namespace q2
