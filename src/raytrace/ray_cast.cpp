#include "raytrace/ray_cast.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "state/intro.h"
#include "state/numeric.h"
#include "state/portable_math.h"

namespace q2 {
namespace {

constexpr double kShadowShortening = 0.01;
constexpr double kFogRange = 200.0;
constexpr double kFogSampleRate = 0.03;
constexpr double kFogReachSquared = 250000.0;
constexpr double kFogLitAttenuation = 0.95;
constexpr double kFogShadowAttenuation = 0.7;
constexpr double kFogScatter = 2.5;
constexpr double kRippleScatter = 1.8;
constexpr double kRippleFrequency = 0.3;

// The distance of fog sample k along its ray, k 100 / 3: the samples of the
// longest ray (200 units, six samples) divided once here, exactly as at run
// time.
constexpr std::array<double, kFogSamplesAtMost + 1> kFogSampleDistance = [] {
  std::array<double, kFogSamplesAtMost + 1> t{};
  for (int k = 0; k <= kFogSamplesAtMost; ++k) t[k] = k * 100.0 / 3.0;
  return t;
}();

// The work of one routine, added to the processor when it returns: counted
// in a register on the way, one addition to the cycle count at the end.
struct Spend {
  explicit Spend(pc::Cpu& c) : cpu(c) {}
  Spend(const Spend&) = delete;
  Spend& operator=(const Spend&) = delete;
  ~Spend() { cpu.Add(cycles); }
  pc::Cpu& cpu;
  uint64_t cycles = 0;
};

struct Hit {
  float tmin = kStartDistance;
  int object = 0;  // 0: nothing
};

Hit NearestPrimaryHit(const TraceContext& tc, const Vec3& o, const Vec3& d) {
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  Spend spend(tc.cpu);
  Hit hit;
  for (int n = 1; n < rt.FirstCylinder; ++n) {
    const SceneObject& s = rt.Object(n);
    spend.cycles += w.primary_sphere;
    if (hit.tmin < s.CameraDistance) continue;
    const double b = Dot3(d, s.CameraOffset);
    if (!(b >= s.CameraRoot)) continue;  // behind, missed, or camera inside (NaN root)
    spend.cycles += w.sphere_root;
    const double t = b - std::sqrt(b * b - s.CameraC);
    if (PrimarySphereAccepts(t, hit.tmin)) {
      hit.object = n;
      hit.tmin = static_cast<float>(t);
    }
  }
  if (rt.FirstCylinder > rt.LastObject) return hit;
  spend.cycles += w.cylinder_setup;
  const double inverse_a = 1.0 / (double{d.x} * d.x + double{d.z} * d.z);
  // Every cylinder's b and disc at once, ahead of the tests that need them.
  alignas(16) double bs[kObjectCount], discs[kObjectCount];
  CylinderTermsAlong(tc.cylinders, d, inverse_a, bs, discs);
  for (int n = rt.FirstCylinder; n <= rt.LastObject; ++n) {
    const SceneObject& c = rt.Object(n);
    spend.cycles += w.primary_cylinder;
    if (hit.tmin < c.CameraDistance) continue;
    const double b = bs[n - rt.FirstCylinder];
    const double disc = discs[n - rt.FirstCylinder];
    if (disc < 0.0) continue;
    spend.cycles += w.cylinder_roots;
    const double root = std::sqrt(disc);
    for (const double t : {b - root, b + root}) {
      const double y = o.y - t * d.y;
      if (PrimaryCylinderAccepts(t, hit.tmin) && c.LowerY <= y && y <= c.UpperY) {
        hit.object = n;
        hit.tmin = static_cast<float>(t);
      }
    }
  }
  return hit;
}

Hit NearestSecondaryHit(const TraceContext& tc, const Vec3& o, const Vec3& d) {
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  Spend spend(tc.cpu);
  Hit hit;
  alignas(16) double bs[kObjectCount], discs[kObjectCount];
  SphereTermsFrom(tc.spheres, rt.FirstCylinder - 1, o, d, bs, discs);
  for (int n = 1; n < rt.FirstCylinder; ++n) {
    spend.cycles += w.secondary_sphere;
    const double b = bs[n - 1];
    const double disc = discs[n - 1];
    if (disc > 0.0) {
      spend.cycles += w.sphere_root;
      const double t = -std::sqrt(disc) - b;  // the nearer root only
      if (SecondaryAccepts(t, hit.tmin)) {
        hit.object = n;
        hit.tmin = static_cast<float>(t);
      }
    }
  }
  if (rt.FirstCylinder > rt.LastObject) return hit;
  spend.cycles += w.cylinder_setup;
  const double inverse_a = 1.0 / (double{d.x} * d.x + double{d.z} * d.z);
  CylinderTermsFrom(tc.cylinders, o, d, inverse_a, bs, discs);
  for (int n = rt.FirstCylinder; n <= rt.LastObject; ++n) {
    const SceneObject& c = rt.Object(n);
    spend.cycles += w.secondary_cylinder;
    const double b = bs[n - rt.FirstCylinder];
    const double disc = discs[n - rt.FirstCylinder];
    if (disc > 0.0) {
      spend.cycles += w.cylinder_roots;
      const double root = std::sqrt(disc);
      for (const double t : {-root - b, root - b}) {
        const double y = o.y - t * d.y;
        if (SecondaryAccepts(t, hit.tmin) && c.LowerY < y && y < c.UpperY) {
          hit.object = n;
          hit.tmin = static_cast<float>(t);
        }
      }
    }
  }
  return hit;
}

// ShadowedAlongScalar's tests with its work added to cycles. Only the
// shadow casters are looked at: the others cost their charge and nothing
// else. The cylinders' terms are worked out two at a time: the products, sums
// and comparisons of each lane are the reference's, in its order, so every
// value is the same; only the cylinders that pass all three tests go on to
// the roots, in the reference's order, and the charge counts what the
// reference's would have at its return.
template <typename Scale, typename InverseA>
[[gnu::always_inline]] inline bool ShadowTest(const TraceContext& tc, const Vec3& dir,
                                              Scale sphere_scale_of, double dist,
                                              double cylinder_limit, InverseA inverse_a_of,
                                              uint64_t& cycles) {
#if defined(__SSE2__)
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  const ShadowCasters& k = tc.casters;
  uint64_t roots = 0;
  // The scale (a division for a fog sample) only where a sphere needs it.
  const double sphere_scale = k.spheres != 0 ? sphere_scale_of() : 0.0;
  for (uint32_t m = k.spheres; m != 0; m &= m - 1) {
    const int i = __builtin_ctz(m);
    const SceneObject& s = rt.Object(i + 1);
    if (!(dist > s.LightDistance)) continue;
    const double e = Dot3(s.LightOffset, dir) * sphere_scale;
    if (e >= s.LightRoot) {
      roots += w.shadow_sphere_root;
      const double u = e + std::sqrt(e * e - s.LightC);
      if (0.0 < u && u <= dist) {
        cycles += uint64_t{w.shadow_sphere} * static_cast<uint64_t>(i + 1) + roots;
        return true;
      }
    }
  }
  cycles += k.spheres_passed + roots;
  const CylinderTerms& c = tc.cylinders;
  if (c.count <= 0) return false;
  cycles += w.cylinder_setup;
  const double inverse_a = inverse_a_of();  // 1 / (dir.x^2 + dir.z^2)
  const __m128d dx = _mm_set1_pd(dir.x), dz = _mm_set1_pd(dir.z), ia = _mm_set1_pd(inverse_a),
                dd = _mm_set1_pd(dist), zero = _mm_setzero_pd();
  const double light_y = k.light_y;
  uint64_t cylinder_roots = 0;
  // Cylinder i's roots, in the reference's order; true (charged) when one blocks.
  const auto blocks = [&](double e, double disc, int i) {
    cylinder_roots += w.shadow_cylinder_roots;
    const double root = std::sqrt(disc);
    for (const double u : {e - root, e + root}) {
      const double y = light_y - u * dir.y;
      if (0.0 < u && u < cylinder_limit && c.lower_y[i] < y && y < c.upper_y[i]) {
        cycles += uint64_t{w.shadow_cylinder} * static_cast<uint64_t>(i + 1) + cylinder_roots;
        return true;
      }
    }
    return false;
  };
  // A pair's terms stay in their lanes for its roots; the pairs after a
  // blocker are never needed.
  for (int i = 0; i < c.count; i += 2) {
    const __m128d e = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(c.light_x + i), dx),
                                            _mm_mul_pd(_mm_load_pd(c.light_z + i), dz)),
                                 ia);
    const __m128d disc = _mm_sub_pd(_mm_mul_pd(e, e), _mm_mul_pd(_mm_load_pd(c.light_c + i), ia));
    const __m128d near = _mm_cmplt_pd(_mm_load_pd(c.light_distance + i), dd);  // dist > distance
    const uint32_t candidates =
        static_cast<uint32_t>(_mm_movemask_pd(_mm_and_pd(near, _mm_cmpge_pd(disc, zero)))) &
        (c.casts >> i);
    if ((candidates & 1) != 0 && blocks(_mm_cvtsd_f64(e), _mm_cvtsd_f64(disc), i)) return true;
    if ((candidates & 2) != 0 && blocks(_mm_cvtsd_f64(_mm_unpackhi_pd(e, e)),
                                        _mm_cvtsd_f64(_mm_unpackhi_pd(disc, disc)), i + 1)) {
      return true;
    }
  }
  cycles += uint64_t{w.shadow_cylinder} * static_cast<uint64_t>(c.count) + cylinder_roots;
  return false;
#else
  static_cast<void>(cycles);
  static_cast<void>(inverse_a_of);
  return ShadowedAlongScalar(tc, dir, sphere_scale_of(), dist, cylinder_limit);
#endif
}

// MakeFogSamples, inlined into the fog's loop.
[[gnu::always_inline]] inline void FogSamplesOf(const Vec3& o, const Vec3& d, const Vec3& light,
                                                int32_t n, FogSamples& f) {
#if defined(__SSE2__)
  const __m128d one = _mm_set1_pd(1.0), shortening = _mm_set1_pd(kShadowShortening);
  // A component of q and of v = light - q, each rounded to a single as
  // RayPoint and Subtract3 round it; v's comes back as doubles.
  const auto component = [](float oc, float dc, float lc, __m128d t, float* v_out, float* q_out) {
    const __m128 q = _mm_cvtpd_ps(_mm_sub_pd(_mm_set1_pd(oc), _mm_mul_pd(t, _mm_set1_pd(dc))));
    const __m128 v = _mm_cvtpd_ps(_mm_sub_pd(_mm_set1_pd(lc), _mm_cvtps_pd(q)));
    _mm_store_sd(reinterpret_cast<double*>(v_out), _mm_castps_pd(v));
    if (q_out != nullptr) _mm_store_sd(reinterpret_cast<double*>(q_out), _mm_castps_pd(q));
    return _mm_cvtps_pd(v);
  };
  for (int32_t i = 0; i < n; i += 2) {
    const __m128d t = _mm_loadu_pd(kFogSampleDistance.data() + i + 1);  // samples i + 1, i + 2
    const __m128d vx = component(o.x, d.x, light.x, t, f.x.data() + i, nullptr);
    const __m128d vy = component(o.y, d.y, light.y, t, f.y.data() + i, f.qy.data() + i);
    const __m128d vz = component(o.z, d.z, light.z, t, f.z.data() + i, nullptr);
    const __m128d xx = _mm_mul_pd(vx, vx), zz = _mm_mul_pd(vz, vz);
    const __m128d d2 = _mm_add_pd(_mm_add_pd(xx, _mm_mul_pd(vy, vy)), zz);
    _mm_store_pd(f.d2.data() + i, d2);
    _mm_store_pd(f.dist.data() + i, _mm_sub_pd(_mm_sqrt_pd(d2), shortening));
    _mm_store_pd(f.inverse_a.data() + i, _mm_div_pd(one, _mm_add_pd(xx, zz)));
  }
#else
  MakeFogSamplesScalar(o, d, light, n, f);
#endif
}

// The colour a ray's fog works on, each step rounded to singles: x and y in
// two lanes where the processor has them, each lane the scalar steps' own
// operations, so the same singles.
class FogColour {
 public:
  explicit FogColour(const Vec3& c) {
#if defined(__SSE2__)
    xy_ = _mm_cvtps_pd(_mm_setr_ps(c.x, c.y, 0.0f, 0.0f));
    z_ = _mm_set_sd(c.z);
#else
    c_ = c;
#endif
  }
  // c x 0.7.
  void Shadowed() {
#if defined(__SSE2__)
    const __m128d k = _mm_set1_pd(kFogShadowAttenuation);
    xy_ = Round(_mm_mul_pd(xy_, k));
    z_ = Round(_mm_mul_sd(z_, k));
#else
    c_ = {static_cast<float>(c_.x * kFogShadowAttenuation),
          static_cast<float>(c_.y * kFogShadowAttenuation),
          static_cast<float>(c_.z * kFogShadowAttenuation)};
#endif
  }
  // 0.95 c + energy x g.
  void Lit(const Vec3& energy, double g) {
#if defined(__SSE2__)
    const __m128d k = _mm_set1_pd(kFogLitAttenuation), gg = _mm_set1_pd(g);
    const __m128d exy = _mm_cvtps_pd(_mm_setr_ps(energy.x, energy.y, 0.0f, 0.0f));
    xy_ = Round(_mm_add_pd(_mm_mul_pd(k, xy_), _mm_mul_pd(exy, gg)));
    z_ = Round(_mm_add_sd(_mm_mul_sd(k, z_), _mm_mul_sd(_mm_set_sd(energy.z), gg)));
#else
    c_ = {static_cast<float>(kFogLitAttenuation * c_.x + energy.x * g),
          static_cast<float>(kFogLitAttenuation * c_.y + energy.y * g),
          static_cast<float>(kFogLitAttenuation * c_.z + energy.z * g)};
#endif
  }
  Vec3 Colour() const {
#if defined(__SSE2__)
    // Every lane holds a single already: these conversions are exact.
    return {static_cast<float>(_mm_cvtsd_f64(xy_)),
            static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(xy_, xy_))),
            static_cast<float>(_mm_cvtsd_f64(z_))};
#else
    return c_;
#endif
  }

 private:
#if defined(__SSE2__)
  // Rounded to singles and widened back, exactly.
  static __m128d Round(__m128d v) {
    return _mm_cvtps_pd(_mm_cvtpd_ps(v));
  }
  __m128d xy_, z_;  // z in the low lane
#else
  Vec3 c_;
#endif
};

// The fog of a ray: each sample within reach of the light is shadowed or lit,
// from the farthest to the nearest. A shadow test runs from the light along v
// itself: u is 0 at the light and 1 at q for cylinders, a distance for
// spheres.
[[gnu::always_inline]] inline void FogOf(const TraceContext& tc, const Vec3& o, const Vec3& d,
                                         float tmin, Vec3& colour) {
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  Spend spend(tc.cpu);
  spend.cycles += w.fog_setup;
  const int32_t n = FogSampleCount(tmin);
  assert(n >= 0 && n <= kFogSamplesAtMost);
  const Vec3& energy = rt.Light.Colour;
  const bool ripple = rt.FogRipple == 1;
  FogSamples f;
  FogSamplesOf(o, d, rt.Light.Position, n, f);
  const double scatter = ripple ? kRippleScatter : kFogScatter;
  const uint64_t lit_cost = ripple ? w.fog_lit + w.fog_ripple : w.fog_lit;
  FogColour c(colour);
  for (int32_t k = n; k >= 1; --k) {
    const int i = k - 1;
    spend.cycles += w.fog_sample;
    if (f.d2[i] > kFogReachSquared) continue;
    spend.cycles += w.fog_near;
    const double dist = f.dist[i];
    if (ShadowTest(
            tc, Vec3{f.x[i], f.y[i], f.z[i]}, [dist] { return 1.0 / dist; }, dist, 1.0,
            [&f, i] { return f.inverse_a[i]; }, spend.cycles)) {
      spend.cycles += w.fog_shadowed;
      c.Shadowed();
      continue;
    }
    spend.cycles += lit_cost;
    // Divided only here: most samples in reach are shadowed and need no quotient.
    const double quotient = scatter / f.d2[i];
    const double g = ripple ? quotient * (Cos(kRippleFrequency * f.qy[i]) + 1.0) : quotient;
    c.Lit(energy, g);
  }
  colour = c.Colour();
}

// LightVisible's test with its work added to cycles, inlined into the
// shading: v = light - p.
[[gnu::always_inline]] inline bool VisibleFrom(const TraceContext& tc, const Vec3& v,
                                               uint64_t& cycles) {
  cycles += tc.costs.light_visible;
  const double length = std::sqrt(LengthSquared3(v));
  const double dist = length - kShadowShortening;
  const Vec3 dn = DividedBy(v, length);
  // Along the unit direction, so every parameter is a distance.
  return !ShadowTest(
      tc, dn, [] { return 1.0; }, dist, dist,
      [&dn] { return 1.0 / (double{dn.x} * dn.x + double{dn.z} * dn.z); }, cycles);
}

// Colour of the hit, reflections included, and then the fog of this ray.
void ShadeHit(const TraceContext& tc, const Vec3& o, const Vec3& d, const Hit& hit, int16_t depth,
              Vec3& colour) {
  const RaytraceState& rt = tc.raytrace;
  if (hit.object == 0) {
    colour = rt.Background;
  } else {
    tc.cpu.Add(tc.costs.shade);
    const SceneObject& h = rt.Object(hit.object);
    const Vec3 p = RayPoint(o, d, hit.tmin);
    const double inverse_r = h.InverseRadius;
    Vec3 normal;
    if (h.Kind == kCylinder) {
      normal = {static_cast<float>((double{p.x} - h.Centre.x) * inverse_r), 0.0f,
                static_cast<float>((double{p.z} - h.Centre.z) * inverse_r)};
    } else {
      normal = {static_cast<float>((double{p.x} - h.Centre.x) * inverse_r),
                static_cast<float>((double{p.y} - h.Centre.y) * inverse_r),
                static_cast<float>((double{p.z} - h.Centre.z) * inverse_r)};
    }
    double k = 2.0 * Dot3(d, normal);
    if (k < 0.0) {
      normal = {-normal.x, -normal.y, -normal.z};
      k = -k;
    }
    Vec3 reflected = rt.Background;
    if (h.Reflective == 1 && depth > 0) {
      tc.cpu.Add(tc.costs.reflection);
      const Vec3 bounce{static_cast<float>(d.x - k * normal.x),
                        static_cast<float>(d.y - k * normal.y),
                        static_cast<float>(d.z - k * normal.z)};
      TraceSecondaryRay(tc, p, bounce, reflected, static_cast<int16_t>(depth - 1));
    }
    const Vec3 lv = Subtract3(rt.Light.Position, p);
    const double q = Dot3(lv, normal);
    double direct = 0.0;  // light colour x cos(angle) / distance, per unit of light colour
    if (q > 0.0) {
      Spend spend(tc.cpu);
      if (VisibleFrom(tc, lv, spend.cycles)) direct = q / LengthSquared3(lv);
    }
    const Vec3& e = rt.Light.Colour;
    colour = {static_cast<float>(e.x * direct * h.Diffuse.x + h.Ambient.x +
                                 double{reflected.x} * h.Reflection.x),
              static_cast<float>(e.y * direct * h.Diffuse.y + h.Ambient.y +
                                 double{reflected.y} * h.Reflection.y),
              static_cast<float>(e.z * direct * h.Diffuse.z + h.Ambient.z +
                                 double{reflected.z} * h.Reflection.z)};
  }
  if (tc.fog) FogOf(tc, o, d, hit.tmin, colour);
}

}  // namespace

void ApplyFog(const TraceContext& tc, const Vec3& o, const Vec3& d, float tmin, Vec3& colour) {
  FogOf(tc, o, d, tmin, colour);
}

// Sample by sample, each worked out and tested alone, the colour a step at a
// time in singles.
void ApplyFogScalar(const TraceContext& tc, const Vec3& o, const Vec3& d, float tmin,
                    Vec3& colour) {
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  tc.cpu.Add(w.fog_setup);
  const Vec3& light = rt.Light.Position;
  const Vec3& energy = rt.Light.Colour;
  for (int32_t k = FogSampleCount(tmin); k >= 1; --k) {
    tc.cpu.Add(w.fog_sample);
    const Vec3 q = RayPoint(o, d, k * 100.0 / 3.0);
    const Vec3 v = Subtract3(light, q);
    const double d2 = LengthSquared3(v);
    if (d2 > kFogReachSquared) continue;
    tc.cpu.Add(w.fog_near);
    const double dist = std::sqrt(d2) - kShadowShortening;
    if (ShadowedAlongScalar(tc, v, 1.0 / dist, dist, 1.0)) {
      tc.cpu.Add(w.fog_shadowed);
      colour.x = static_cast<float>(colour.x * kFogShadowAttenuation);
      colour.y = static_cast<float>(colour.y * kFogShadowAttenuation);
      colour.z = static_cast<float>(colour.z * kFogShadowAttenuation);
      continue;
    }
    tc.cpu.Add(rt.FogRipple == 1 ? w.fog_lit + w.fog_ripple : w.fog_lit);
    const double g = rt.FogRipple == 1 ? (kRippleScatter / d2) * (Cos(kRippleFrequency * q.y) + 1.0)
                                       : kFogScatter / d2;
    colour.x = static_cast<float>(kFogLitAttenuation * colour.x + energy.x * g);
    colour.y = static_cast<float>(kFogLitAttenuation * colour.y + energy.y * g);
    colour.z = static_cast<float>(kFogLitAttenuation * colour.z + energy.z * g);
  }
}

void MakeFogSamples(const Vec3& o, const Vec3& d, const Vec3& light, int32_t n, FogSamples& f) {
  FogSamplesOf(o, d, light, n, f);
}

void MakeFogSamplesScalar(const Vec3& o, const Vec3& d, const Vec3& light, int32_t n,
                          FogSamples& f) {
  for (int32_t i = 0; i < n; ++i) {
    const Vec3 q = RayPoint(o, d, kFogSampleDistance[i + 1]);
    const Vec3 v = Subtract3(light, q);
    f.x[i] = v.x;
    f.y[i] = v.y;
    f.z[i] = v.z;
    f.qy[i] = q.y;
    f.d2[i] = LengthSquared3(v);
    f.dist[i] = std::sqrt(f.d2[i]) - kShadowShortening;
    f.inverse_a[i] = 1.0 / (double{v.x} * v.x + double{v.z} * v.z);
  }
}

void CylinderTermsAlong(const CylinderTerms& c, const Vec3& d, double inverse_a, double* bs,
                        double* discs) {
#if defined(__SSE2__)
  const __m128d dx = _mm_set1_pd(d.x), dz = _mm_set1_pd(d.z), ia = _mm_set1_pd(inverse_a);
  for (int i = 0; i < c.count; i += 2) {
    const __m128d b = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(dx, _mm_load_pd(c.camera_x + i)),
                                            _mm_mul_pd(dz, _mm_load_pd(c.camera_z + i))),
                                 ia);
    _mm_store_pd(bs + i, b);
    _mm_store_pd(discs + i,
                 _mm_sub_pd(_mm_mul_pd(b, b), _mm_mul_pd(_mm_load_pd(c.camera_c + i), ia)));
  }
#else
  CylinderTermsAlongScalar(c, d, inverse_a, bs, discs);
#endif
}

void CylinderTermsFrom(const CylinderTerms& c, const Vec3& o, const Vec3& d, double inverse_a,
                       double* bs, double* discs) {
#if defined(__SSE2__)
  const __m128d ox = _mm_set1_pd(o.x), oz = _mm_set1_pd(o.z), dx = _mm_set1_pd(d.x),
                dz = _mm_set1_pd(d.z), ia = _mm_set1_pd(inverse_a);
  for (int i = 0; i < c.count; i += 2) {
    const __m128d kx = _mm_sub_pd(_mm_load_pd(c.centre_x + i), ox);
    const __m128d kz = _mm_sub_pd(_mm_load_pd(c.centre_z + i), oz);
    const __m128d b = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(kx, dx), _mm_mul_pd(kz, dz)), ia);
    const __m128d w = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(kx, kx), _mm_mul_pd(kz, kz)),
                                 _mm_load_pd(c.radius_squared + i));
    _mm_store_pd(bs + i, b);
    _mm_store_pd(discs + i, _mm_sub_pd(_mm_mul_pd(b, b), _mm_mul_pd(w, ia)));
  }
#else
  CylinderTermsFromScalar(c, o, d, inverse_a, bs, discs);
#endif
}

void SphereTermsFrom(const SphereTerms& s, int count, const Vec3& o, const Vec3& d, double* bs,
                     double* discs) {
#if defined(__SSE2__)
  const __m128d ox = _mm_set1_pd(o.x), oy = _mm_set1_pd(o.y), oz = _mm_set1_pd(o.z),
                dx = _mm_set1_pd(d.x), dy = _mm_set1_pd(d.y), dz = _mm_set1_pd(d.z);
  for (int i = 0; i < count; i += 2) {
    const __m128d kx = _mm_sub_pd(_mm_load_pd(s.centre_x + i), ox);
    const __m128d ky = _mm_sub_pd(_mm_load_pd(s.centre_y + i), oy);
    const __m128d kz = _mm_sub_pd(_mm_load_pd(s.centre_z + i), oz);
    const __m128d b =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(kx, dx), _mm_mul_pd(ky, dy)), _mm_mul_pd(kz, dz));
    const __m128d wk = _mm_sub_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(kx, kx), _mm_mul_pd(ky, ky)), _mm_mul_pd(kz, kz)),
        _mm_load_pd(s.radius_squared + i));
    _mm_store_pd(bs + i, b);
    _mm_store_pd(discs + i, _mm_sub_pd(_mm_mul_pd(b, b), wk));
  }
#else
  SphereTermsFromScalar(s, count, o, d, bs, discs);
#endif
}

// The references, object by object, as the searches had them.
void CylinderTermsAlongScalar(const CylinderTerms& c, const Vec3& d, double inverse_a, double* bs,
                              double* discs) {
  for (int i = 0; i < c.count; ++i) {
    const double b = (double{d.x} * c.camera_x[i] + double{d.z} * c.camera_z[i]) * inverse_a;
    bs[i] = b;
    discs[i] = b * b - c.camera_c[i] * inverse_a;
  }
}

void CylinderTermsFromScalar(const CylinderTerms& c, const Vec3& o, const Vec3& d, double inverse_a,
                             double* bs, double* discs) {
  for (int i = 0; i < c.count; ++i) {
    const double kx = c.centre_x[i] - o.x, kz = c.centre_z[i] - o.z;
    const double b = (kx * d.x + kz * d.z) * inverse_a;
    bs[i] = b;
    discs[i] = b * b - (kx * kx + kz * kz - c.radius_squared[i]) * inverse_a;
  }
}

void SphereTermsFromScalar(const SphereTerms& s, int count, const Vec3& o, const Vec3& d,
                           double* bs, double* discs) {
  for (int i = 0; i < count; ++i) {
    const double kx = s.centre_x[i] - o.x, ky = s.centre_y[i] - o.y, kz = s.centre_z[i] - o.z;
    const double b = kx * d.x + ky * d.y + kz * d.z;
    bs[i] = b;
    discs[i] = b * b - (kx * kx + ky * ky + kz * kz - s.radius_squared[i]);
  }
}

TraceContext MakeTraceContext(Intro& intro) {
  const RaytraceState& rt = intro.raytrace;
  ShadowCasters k;
  SphereTerms s;
  for (int n = 1; n < rt.FirstCylinder; ++n) {
    assert(n <= kObjectCount);
    const SceneObject& o = rt.Object(n);
    if (o.CastsShadow == 1) k.spheres |= 1u << (n - 1);
    s.centre_x[n - 1] = o.Centre.x;
    s.centre_y[n - 1] = o.Centre.y;
    s.centre_z[n - 1] = o.Centre.z;
    s.radius_squared[n - 1] = o.RadiusSquared;
    ++k.sphere_count;
  }
  k.spheres_passed = uint64_t{intro.costs.shadow_sphere} * static_cast<uint64_t>(k.sphere_count);
  k.light_y = rt.Light.Position.y;
  CylinderTerms c;
  for (int n = rt.FirstCylinder; n <= rt.LastObject; ++n) {
    assert(n >= 1 && n <= kObjectCount);
    const SceneObject& o = rt.Object(n);
    const int i = c.count++;
    if (o.CastsShadow == 1) c.casts |= 1u << i;
    c.light_x[i] = o.LightOffset.x;
    c.light_z[i] = o.LightOffset.z;
    c.light_c[i] = o.LightC;
    c.light_distance[i] = o.LightDistance;
    c.lower_y[i] = o.LowerY;
    c.upper_y[i] = o.UpperY;
    c.camera_x[i] = o.CameraOffset.x;
    c.camera_z[i] = o.CameraOffset.z;
    c.camera_c[i] = o.CameraC;
    c.centre_x[i] = o.Centre.x;
    c.centre_z[i] = o.Centre.z;
    c.radius_squared[i] = o.RadiusSquared;
  }
  return {rt, intro.costs, intro.pc.cpu, intro.settings.FogEnabled == 1, k, c, s};
}

// Whether something casting a shadow lies between the light and a point at
// distance dist from it, along dir. Spheres take their parameter as
// Dot3(LightOffset, dir) * sphere_scale, a distance; cylinders solve along dir
// itself and accept roots 0 < u < cylinder_limit.
bool ShadowedAlongScalar(const TraceContext& tc, const Vec3& dir, double sphere_scale, double dist,
                         double cylinder_limit) {
  const RaytraceState& rt = tc.raytrace;
  const WorkCosts& w = tc.costs;
  Spend spend(tc.cpu);
  for (int n = 1; n < rt.FirstCylinder; ++n) {
    const SceneObject& s = rt.Object(n);
    spend.cycles += w.shadow_sphere;
    if (s.CastsShadow != 1 || !(dist > s.LightDistance)) continue;
    const double e = Dot3(s.LightOffset, dir) * sphere_scale;
    if (e >= s.LightRoot) {
      spend.cycles += w.shadow_sphere_root;
      const double u = e + std::sqrt(e * e - s.LightC);
      if (0.0 < u && u <= dist) return true;
    }
  }
  if (rt.FirstCylinder > rt.LastObject) return false;
  spend.cycles += w.cylinder_setup;
  const double inverse_a = 1.0 / (double{dir.x} * dir.x + double{dir.z} * dir.z);
  const double light_y = rt.Light.Position.y;
  for (int n = rt.FirstCylinder; n <= rt.LastObject; ++n) {
    const SceneObject& c = rt.Object(n);
    spend.cycles += w.shadow_cylinder;
    if (c.CastsShadow != 1 || !(dist > c.LightDistance)) continue;
    const double e =
        (double{c.LightOffset.x} * dir.x + double{c.LightOffset.z} * dir.z) * inverse_a;
    const double disc = e * e - c.LightC * inverse_a;
    if (disc >= 0.0) {
      spend.cycles += w.shadow_cylinder_roots;
      const double root = std::sqrt(disc);
      for (const double u : {e - root, e + root}) {
        const double y = light_y - u * dir.y;
        if (0.0 < u && u < cylinder_limit && c.LowerY < y && y < c.UpperY) return true;
      }
    }
  }
  return false;
}

bool ShadowedAlong(const TraceContext& tc, const Vec3& dir, double sphere_scale, double dist,
                   double cylinder_limit) {
  Spend spend(tc.cpu);
  return ShadowTest(
      tc, dir, [sphere_scale] { return sphere_scale; }, dist, cylinder_limit,
      [&dir] { return 1.0 / (double{dir.x} * dir.x + double{dir.z} * dir.z); }, spend.cycles);
}

int32_t FogSampleCount(float tmin) {
  const double length = tmin < kFogRange ? double{tmin} : kFogRange;
  return Trunc(kFogSampleRate * length);
}

// The test runs from the light along v over the distance to p, so p itself
// is not needed.
bool LightVisible(const TraceContext& tc, const Vec3& /*p*/, const Vec3& v) {
  Spend spend(tc.cpu);
  return VisibleFrom(tc, v, spend.cycles);
}

void TracePrimaryRay(const TraceContext& tc, const Vec3& o, const Vec3& d, Vec3& colour,
                     int16_t depth) {
  ShadeHit(tc, o, d, NearestPrimaryHit(tc, o, d), depth, colour);
}

void TraceSecondaryRay(const TraceContext& tc, const Vec3& o, const Vec3& d, Vec3& colour,
                       int16_t depth) {
  ShadeHit(tc, o, d, NearestSecondaryHit(tc, o, d), depth, colour);
}

}  // namespace q2
