#pragma once
// The scene timeline's fade envelopes: each layer block rises from s with
// slope k1 until the split time a, then falls towards e with slope k2; the
// block runs only while its strength f is above 0.
namespace q2 {

struct FadeEnvelope {
  float a, s, k1, e, k2;
};

inline constexpr FadeEnvelope kWarpTunnelFade{8, 4, 0.25f, 10, 0.5f};
inline constexpr FadeEnvelope kGroundPlaneFade{12, 8, 0.5f, 12.5f, 2};
inline constexpr FadeEnvelope kShadedWarpsFade{17, 15, 0.5f, 17.75f, 2};
inline constexpr FadeEnvelope kPlasmaFade{18, 17, 1, 21, 0.5f};

// f for SceneClock t, limited to [0, 1].
float FadeStrength(const FadeEnvelope& envelope, float t);

}  // namespace q2
