#pragma once
// Ray casting and shading. A ray is an origin O and a vector D whose points
// are O - t D for t > 0: D points from the scene back towards the origin.
// Colours are triples of singles in light units (1.0 becomes channel 63 at
// RayGain 1). The operations read the scene of this frame and change nothing
// but the processor's cycle count; the cached camera and light terms must come
// from PrepareObjects in the same frame.
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/cpu.h"
#include "state/raytrace_state.h"
#include "state/vector3.h"
#include "state/work_costs.h"

namespace q2 {

struct Intro;

// The spheres 1 .. FirstCylinder - 1, and which of them cast a shadow.
// With the frame's terms every shadow test reads, worked out once.
struct ShadowCasters {
  int sphere_count = 0;
  uint32_t spheres = 0;         // bit n - 1: object n casts a shadow
  uint64_t spheres_passed = 0;  // shadow_sphere x sphere_count: their charge, roots aside
  double light_y = 0.0;         // the light's y, where the cylinders' roots are measured from
};

// The terms of the cylinders FirstCylinder .. LastObject (entry i is object
// FirstCylinder + i) as doubles side by side, so that the shadow tests and
// the searches can take two cylinders a step; entries past count are zero.
struct CylinderTerms {
  int count = 0;
  uint32_t casts = 0;  // bit i: entry i casts a shadow
  alignas(16) double light_x[kObjectCount]{}, light_z[kObjectCount]{}, light_c[kObjectCount]{},
      light_distance[kObjectCount]{}, lower_y[kObjectCount]{}, upper_y[kObjectCount]{};
  // The same cylinders' terms for the rays' own searches.
  alignas(16) double camera_x[kObjectCount]{}, camera_z[kObjectCount]{}, camera_c[kObjectCount]{},
      centre_x[kObjectCount]{}, centre_z[kObjectCount]{}, radius_squared[kObjectCount]{};
};

// The spheres 1 .. FirstCylinder - 1 likewise, for the reflected rays.
struct SphereTerms {
  alignas(16) double centre_x[kObjectCount]{}, centre_y[kObjectCount]{}, centre_z[kObjectCount]{},
      radius_squared[kObjectCount]{};
};
static_assert(kObjectCount % 2 == 0, "the shadow lanes take the cylinders in pairs");

// What the ray casting reads, and the processor its work is counted on: one
// per frame (TraceFrame) or per use, after PrepareObjects.
struct TraceContext {
  const RaytraceState& raytrace;
  const WorkCosts& costs;
  pc::Cpu& cpu;
  bool fog;  // FogEnabled
  ShadowCasters casters;
  CylinderTerms cylinders;
  SphereTerms spheres;
};
TraceContext MakeTraceContext(Intro& intro);

inline constexpr float kStartDistance = 1e20f;  // tmin before any hit
inline constexpr double kMinimumHit = 0.01;     // rejects self-hits of reflected rays
inline constexpr int16_t kPrimaryDepth = 3;     // up to three mirror bounces

// Acceptance of a hit at t with the nearest hit so far at tmin. Primary rays
// accept a sphere at exactly the minimum and at exactly tmin (a later sphere
// at the same distance wins); secondary rays accept neither.
constexpr bool PrimarySphereAccepts(double t, float tmin) {
  return t <= tmin && t >= kMinimumHit;
}
constexpr bool PrimaryCylinderAccepts(double t, float tmin) {
  return t < tmin && t > kMinimumHit;
}
constexpr bool SecondaryAccepts(double t, float tmin) {
  return t < tmin && t > kMinimumHit;
}

// Fog samples along a ray of length min(tmin, 200): truncate(0.03 x length),
// at most six.
int32_t FogSampleCount(float tmin);
inline constexpr int kFogSamplesAtMost = 6;

// The n fog samples of the ray o - t d, worked out before any of them is
// tested, so that a sample's roots and divisions do not wait for the tests
// of the one before. Sample k (at t = k 100 / 3) is entry k - 1: v = light -
// q, q's y, |v|^2, the distance |v| - 0.01 the shadow test runs over,
// and 1 / (v.x^2 + v.z^2). MakeFogSamples takes two samples
// a step where the processor has lanes (and then fills the entry after an odd
// n too), with the same operations and roundings as MakeFogSamplesScalar,
// the reference, so the same values.
struct FogSamples {
  alignas(16) std::array<float, kFogSamplesAtMost> x, y, z;  // v
  alignas(16) std::array<float, kFogSamplesAtMost> qy;
  alignas(16) std::array<double, kFogSamplesAtMost> d2, dist, inverse_a;
};
static_assert(kFogSamplesAtMost % 2 == 0, "the lanes take the samples in pairs");
void MakeFogSamples(const Vec3& o, const Vec3& d, const Vec3& light, int32_t n, FogSamples& f);
void MakeFogSamplesScalar(const Vec3& o, const Vec3& d, const Vec3& light, int32_t n,
                          FogSamples& f);

// The fog of the ray o - t d whose nearest hit is at tmin, on colour: each
// sample within reach of the light, from the farthest to the nearest, passes
// 0.7 of the colour where a caster shadows it and else 0.95 of it plus the
// light it scatters, its work counted on the processor. ApplyFogScalar,
// sample by sample with the object-by-object shadow test, is the reference
// the lanes must match, colour and charge alike.
void ApplyFog(const TraceContext& tc, const Vec3& o, const Vec3& d, float tmin, Vec3& colour);
void ApplyFogScalar(const TraceContext& tc, const Vec3& o, const Vec3& d, float tmin, Vec3& colour);

// True when no shadow-casting object blocks the segment from p to the light;
// v must be light position - p.
bool LightVisible(const TraceContext& tc, const Vec3& p, const Vec3& v);

// Whether a shadow caster lies between the light and a point at distance dist
// from it along dir, its work counted on the processor (see ray_cast.cpp for
// the parameters). ShadowedAlongScalar is the object-by-object reference the
// lanes must match, result and charge alike.
bool ShadowedAlong(const TraceContext& tc, const Vec3& dir, double sphere_scale, double dist,
                   double cylinder_limit);
bool ShadowedAlongScalar(const TraceContext& tc, const Vec3& dir, double sphere_scale, double dist,
                         double cylinder_limit);

// Each component of v divided by length and rounded to a single, as
// Normalize3 has them: x and y in one division of two lanes where the
// processor has them.
inline Vec3 DividedBy(const Vec3& v, double length) {
#if defined(__SSE2__)
  const __m128 xy = _mm_cvtpd_ps(
      _mm_div_pd(_mm_cvtps_pd(_mm_setr_ps(v.x, v.y, 0.0f, 0.0f)), _mm_set1_pd(length)));
  return {_mm_cvtss_f32(xy), _mm_cvtss_f32(_mm_shuffle_ps(xy, xy, 1)),
          static_cast<float>(v.z / length)};
#else
  return {static_cast<float>(v.x / length), static_cast<float>(v.y / length),
          static_cast<float>(v.z / length)};
#endif
}

// The nearest-hit searches' b and disc of every cylinder or sphere at once
// (entry i: the i-th of the kind), two a step where the processor has lanes,
// with the same operations in the same order as the object-by-object
// references (the Scalar ones), so the same values. Entries up to the next
// even one are written; bs and discs hold kObjectCount.
// A primary ray's, from the camera (its cached terms):
void CylinderTermsAlong(const CylinderTerms& c, const Vec3& d, double inverse_a, double* bs,
                        double* discs);
void CylinderTermsAlongScalar(const CylinderTerms& c, const Vec3& d, double inverse_a, double* bs,
                              double* discs);
// A reflected ray's, from any origin o:
void CylinderTermsFrom(const CylinderTerms& c, const Vec3& o, const Vec3& d, double inverse_a,
                       double* bs, double* discs);
void CylinderTermsFromScalar(const CylinderTerms& c, const Vec3& o, const Vec3& d, double inverse_a,
                             double* bs, double* discs);
void SphereTermsFrom(const SphereTerms& s, int count, const Vec3& o, const Vec3& d, double* bs,
                     double* discs);
void SphereTermsFromScalar(const SphereTerms& s, int count, const Vec3& o, const Vec3& d,
                           double* bs, double* discs);

// o must be CameraPosition: the tests read the cached camera terms.
void TracePrimaryRay(const TraceContext& tc, const Vec3& o, const Vec3& d, Vec3& colour,
                     int16_t depth);

// Any origin; reflected rays.
void TraceSecondaryRay(const TraceContext& tc, const Vec3& o, const Vec3& d, Vec3& colour,
                       int16_t depth);

}  // namespace q2
