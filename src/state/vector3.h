#pragma once
// Vectors of the raytracer: triples of singles. Arithmetic on them is done in
// double; a result becomes single only where it is stored in a Vec3.
#include <cmath>

namespace q2 {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline double Dot3(const Vec3& a, const Vec3& b) {
  return double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
}

inline double LengthSquared3(const Vec3& v) {
  return Dot3(v, v);
}

inline Vec3 Subtract3(const Vec3& a, const Vec3& b) {
  return {static_cast<float>(double{a.x} - b.x), static_cast<float>(double{a.y} - b.y),
          static_cast<float>(double{a.z} - b.z)};
}

// o - t * d, the point at parameter t on a ray (origin o, vector d).
inline Vec3 RayPoint(const Vec3& o, const Vec3& d, double t) {
  return {static_cast<float>(o.x - t * d.x), static_cast<float>(o.y - t * d.y),
          static_cast<float>(o.z - t * d.z)};
}

// Divides each component by the length; a zero vector gives NaNs.
inline void Normalize3(Vec3& v) {
  const double length = std::sqrt(LengthSquared3(v));
  v.x = static_cast<float>(v.x / length);
  v.y = static_cast<float>(v.y / length);
  v.z = static_cast<float>(v.z / length);
}

}  // namespace q2
