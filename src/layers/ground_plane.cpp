#include "layers/ground_plane.h"

#include <array>
#include <cmath>

#include "state/intro.h"
#include "state/numeric.h"
#include "state/pixel_block.h"
#include "state/portable_math.h"

namespace q2 {
namespace {

// Reals are evaluated in double (see state/numeric.h); every named
// intermediate is a single (float).

struct Vec {
  float x, y, z;
};

struct Camera {
  Vec eye;
  Vec right;    // R: one screen column to the right (before scaling)
  Vec down;     // V: one screen row down
  Vec forward;  // F: the viewing direction
};

// The path at s, `drop` units lower.
Vec PathPoint(int16_t s, int drop) {
  return {static_cast<float>(250 * Sin(0.004 * s)),
          static_cast<float>(0.7 * (70 * Sin(0.01 * s) + 100) - drop),
          static_cast<float>(250 * Cos(0.009 * s))};
}

// The eye at s, looking at the path point 10 steps on and 40 units lower,
// rolled by 0.8 sin(0.013 s).
Camera CameraAt(int16_t s) {
  const Vec eye = PathPoint(s, 0);
  const Vec look = PathPoint(static_cast<int16_t>(s + 10), 40);
  const float roll = static_cast<float>(0.8 * Sin(0.013 * s));

  float dx = static_cast<float>(double{eye.x} - look.x);
  float dy = static_cast<float>(double{eye.y} - look.y);
  float dz = static_cast<float>(double{eye.z} - look.z);
  const float length =
      static_cast<float>(std::sqrt(double{dx} * dx + double{dy} * dy + double{dz} * dz));
  dx = static_cast<float>(SafeDivide(dx, length, 0));
  dy = static_cast<float>(SafeDivide(dy, length, 0));
  dz = static_cast<float>(SafeDivide(dz, length, 1));

  const float h = static_cast<float>(std::sqrt(double{dx} * dx + double{dz} * dz));
  const double cos_t = static_cast<float>(SafeDivide(dz, h, 1));
  const double sin_t = static_cast<float>(SafeDivide(dx, h, 0));
  const double sin_r = static_cast<float>(Sin(double{roll}));
  const double cos_r = static_cast<float>(Cos(double{roll}));

  Camera camera;
  camera.eye = eye;
  camera.right = {static_cast<float>(-cos_t * cos_r + sin_t * dy * sin_r),
                  static_cast<float>(-h * sin_r),
                  static_cast<float>(sin_t * cos_r + cos_t * dy * sin_r)};
  camera.down = {static_cast<float>(cos_t * sin_r + sin_t * dy * cos_r),
                 static_cast<float>(-h * cos_r),
                 static_cast<float>(cos_t * dy * cos_r - sin_t * sin_r)};
  camera.forward = {-dx, -dy, -dz};
  return camera;
}

// The roll as a per-column shift of rows: column x is drawn shift[x] rows
// lower. step[x] is the byte step from column x to column x + 1 on one floor
// line; no pixel follows column 159, so its step is a plain pixel step that
// is added but never used.
struct ColumnTables {
  std::array<int32_t, 160> shift;
  std::array<uint16_t, 160> row_offset;  // 640 shift[x], modulo 65,536
  std::array<uint16_t, 160> step;
};

// x / 80 - 1 for each column x and j / 50 - 1 (a single) for each virtual
// row j: the same quotients for every view, so divided out once.
struct ViewQuotients {
  std::array<double, 160> column;
  std::array<float, 200> row;  // index j + 50
};

const ViewQuotients& Quotients() {
  static const ViewQuotients quotients = [] {
    ViewQuotients q;
    for (int x = 0; x < 160; ++x) q.column[x] = x / 80.0 - 1;
    for (int j = -50; j < 150; ++j) q.row[j + 50] = static_cast<float>(j / 50.0 - 1);
    return q;
  }();
  return quotients;
}

void BuildColumnTables(const Camera& camera, ColumnTables& columns) {
  const double ry = camera.right.y, vy = camera.down.y;
  const auto& place = Quotients().column;
  for (int x = 0; x < 160; ++x) {
    columns.shift[x] = Round(-place[x] * ry / vy * 50);
    columns.row_offset[x] = static_cast<uint16_t>(640u * static_cast<uint32_t>(columns.shift[x]));
  }
  for (int x = 0; x < 159; ++x) {
    columns.step[x] = static_cast<uint16_t>(columns.row_offset[x + 1] - columns.row_offset[x] + 4);
  }
  columns.step[159] = kPixelBytes;
}

// 2 (v div 2) rounded towards minus infinity: clearing bit 0 of the two's
// complement value does exactly that.
inline int32_t FloorEven(int32_t v) {
  return v & ~int32_t{1};
}

struct Span {
  int32_t first2, last2;  // columns first2 .. last2 + 1 are drawn
};

// The columns of virtual row j whose pixel (x, j + shift[x]) lies on the
// picture, widened to whole pairs; empty when first2 >= last2.
Span RowSpan(int j, const Camera& camera, float k) {
  int32_t first = 0, last = 159;
  const float ry = camera.right.y;
  if (std::fabs(double{ry}) > 0.01) {
    const int32_t a = Round(((j + 1) * double{k} + 1) * 80);
    const int32_t b = Round(((j - 100) * double{k} + 1) * 80);
    first = ry > 0.0f ? a : b;
    last = ry > 0.0f ? b : a;
    if (!(first > 0)) first = 0;
    if (!(last < 159)) last = 159;
  } else if (j < 0 || j >= 100) {
    return {0, 0};
  }
  return {FloorEven(first), FloorEven(last)};
}

// One floor line's walk through the texture, u and w = 65,535 - v (8.8
// fixed point) in one 64-bit word: u in bits 48..63, where it wraps modulo
// 65,536 by itself, and w in bits 0..15. Carries out of w run into bits
// 16..47, which a line's 160 steps can never fill, and are never read. Each
// step is then one addition, and the texel indices (the high bytes) are one
// shift and one byte read.
struct TextureWalk {
  uint64_t uw, step;

  TextureWalk(uint16_t u, uint16_t v, uint16_t du, uint16_t dv)
      : uw(uint64_t{u} << 48 | static_cast<uint16_t>(~v)),
        step(uint64_t{du} << 48 | static_cast<uint16_t>(-dv)) {}

  uint32_t Next(const GroundTexture& texture) {
    const uint32_t entry =
        texture.EntryFlipped(static_cast<uint32_t>(uw >> 56), static_cast<uint8_t>(uw >> 8));
    uw += step;
    return entry;
  }
};

// Columns first2 .. last2 + 1 of one floor line, two per step (the count is
// even): each pixel gets its texel's ramp entry added, then the offset moves
// on by the column's step, modulo 65,536.
void DrawLine(uint8_t* frame, const GroundTexture& texture, const ColumnTables& columns, Span span,
              uint16_t offset, TextureWalk walk) {
  for (int32_t x = span.first2; x <= span.last2; x += 2) {
    StorePixel(frame, offset, LoadPixel(frame, offset) + walk.Next(texture));
    offset = static_cast<uint16_t>(offset + columns.step[x]);
    StorePixel(frame, offset, LoadPixel(frame, offset) + walk.Next(texture));
    offset = static_cast<uint16_t>(offset + columns.step[x + 1]);
  }
}

}  // namespace

void DrawGroundPlane(Intro& intro, int16_t position) {
  intro.pc.cpu.Charge(intro.costs.ground_setup);
  uint8_t* frame = intro.blocks.FrameBuffer;
  GroundTexture texture;
  texture.Build(intro.tables.WaveTable.data(), intro.display.ColorRamp.data(),
                static_cast<uint8_t>(position));  // the low byte is the texture phase

  const Camera camera = CameraAt(position);
  ColumnTables columns;
  BuildColumnTables(camera, columns);

  const Vec& r = camera.right;
  const Vec& v = camera.down;
  const Vec& f = camera.forward;
  const float k = static_cast<float>(double{v.y} / r.y / 50);
  const float gu = static_cast<float>((r.x - (double{r.y} / v.y) * v.x) * 256 / 80);
  const float gv = static_cast<float>((r.z - (double{r.y} / v.y) * v.z) * 256 / 80);

  const auto& row_place = Quotients().row;
  for (int j = -50; j < 150; ++j) {
    intro.pc.cpu.Charge(intro.costs.ground_line);
    const float m = row_place[j + 50];
    const float n = static_cast<float>(-double{camera.eye.y} / (double{m} * v.y + f.y));
    if (!(n > 0.0f)) continue;  // above the horizon (or a zero denominator)
    const Span span = RowSpan(j, camera, k);
    if (!(span.first2 < span.last2)) continue;

    // Texture coordinates: 8.8 fixed point, high bytes index the texture.
    const uint16_t du = Low16(Round(double{gu} * n));
    const uint16_t dv = Low16(Round(double{gv} * n));
    const uint16_t start_u = Low16(Round(((double{m} * v.x + f.x) * n + camera.eye.x) * 256));
    const uint16_t start_v = Low16(Round(((double{m} * v.z + f.z) * n + camera.eye.z) * 256));
    const uint16_t columns_from_centre = static_cast<uint16_t>(span.first2 - 80);
    uint16_t u = static_cast<uint16_t>(uint32_t{du} * columns_from_centre + start_u);
    uint16_t tv = static_cast<uint16_t>(uint32_t{dv} * columns_from_centre + start_v);
    uint16_t offset =
        static_cast<uint16_t>(640 * j + 4 * span.first2 + columns.row_offset[span.first2]);

    intro.pc.cpu.Charge(uint64_t{intro.costs.ground_pixel} *
                        static_cast<uint32_t>(span.last2 - span.first2 + 2));
    DrawLine(frame, texture, columns, span, offset, TextureWalk(u, tv, du, dv));
  }
}

}  // namespace q2
