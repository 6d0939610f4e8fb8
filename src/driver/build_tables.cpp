/*
 * Fills the lookup tables for the warp, glows, discs and other effects, and scales the font.
 * Formulas run in double and narrow to single at chosen points before truncation, so merging or
 * reordering steps can change table bytes. The glow maps and glow profiles both go through
 * GlowLevel, so a profile equals its map's first row. The font is the one step that reads its own
 * earlier contents, so BuildTables is not repeatable.
 */
#include "driver/build_tables.h"

#include <cmath>
#include <numbers>

#include "raytrace/ray_budget.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/portable_math.h"

namespace q2 {
namespace {

// Table formulas run in double (see state/numeric.h); a float variable marks
// a value that passes through a single.
constexpr double kPi = std::numbers::pi;

constexpr int kWarpWidth = 160;
constexpr int kWarpHeight = 100;
constexpr uint32_t kWarpShadeBase = 32000;
constexpr int kGlowRadius[3] = {107, 117, 127};
constexpr int kDiscRadius[3] = {70, 40, 20};

void BuildWaveTable(Tables& tables) {
  for (int i = 0; i < 256; ++i) {
    const double u = i + Sin(static_cast<double>(i) / 10) * 10;
    // The cosine term keeps the result within 1..255, so it fits a byte; entry 0 is 128 - 127 = 1.
    tables.WaveTable[i] = Low8(Trunc(128 - Cos(u / 256 * kPi * 2) * 127));
  }
}

// Angle and depth pairs at 2p, shades at 32,000 + 2p, for p = 160y + x. The
// centre lies between pixels (80.5, 50.5), so no distance is zero.
void BuildWarpTable(uint8_t* warp) {
  for (int y = 0; y < kWarpHeight; ++y) {
    for (int x = 0; x < kWarpWidth; ++x) {
      const uint32_t p = static_cast<uint32_t>(kWarpWidth * y + x);
      const double dx = x - 80.5, dy = y - 50.5;
      const float a = static_cast<float>(ArcTan2(dx, dy));
      const double d = std::sqrt(dx * dx + dy * dy);
      // A full turn spans 256 steps, so the value runs from about -128 to 128 before Low8 reduces
      // it to a byte.
      warp[2 * p] = Low8(Trunc(static_cast<double>(a) * 128 / kPi));
      // Depth outgrows a byte near the centre: the closest pixels have d = 0.707 and 1000 / d =
      // 1414, so Low8 matters here too.
      warp[2 * p + 1] = Low8(Trunc(1000 / d + Sin(40 * static_cast<double>(a)) * 2));

      const float spoke = static_cast<float>(Sin(20 * static_cast<double>(a)) - 0.5 - 0.003 * d);
      float v = static_cast<float>((300 / std::sqrt(d)) * (1 + 0.5 * Clamp01(spoke)));
      // The four pixels around the centre reach at least 300 / sqrt(0.707), about 356, and need
      // this limit.
      if (v > 255.0f) v = 255.0f;
      if (v < 0.0f) v = 0.0f;
      warp[kWarpShadeBase + 2 * p] = Low8(Trunc(v));
    }
  }
}

void BuildAbsDiff(Tables& tables) {
  for (int d = -113; d <= 113; ++d) {
    // Entries are centred so that a signed difference can index directly; the range filled is
    // -113..113.
    tables.AbsDiff[Tables::kAbsDiffCentre + d] = static_cast<uint8_t>(d < 0 ? -d : d);
  }
}

void BuildChangeBonus(Tables& tables) {
  for (int v = 0; v < 256; ++v) {
    // Integer halving makes neighbours share a bonus: 18 and 19 both give 81, and from 20 on it is
    // 100.
    const int half = v / 2;
    tables.ChangeBonus[v] = static_cast<uint8_t>(half * half < 100 ? half * half : 100);
  }
}

// 255 * Clamp01(0.5 * g(r)) truncated; the glow level at relative radius r.
int32_t GlowLevel(float r) {
  return Trunc(255 * double{Clamp01(static_cast<float>(0.5 * GlowFalloff(r)))});
}

// Map m, entry (x, y) at 16,384m + 128y + x: one quadrant of a round glow.
void BuildGlowMaps(uint8_t* glow) {
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 128; ++y) {
      const double d = std::sqrt(static_cast<double>(x * x + y * y));
      for (int m = 0; m < 3; ++m) {
        const float r = static_cast<float>(d / kGlowRadius[m]);
        glow[kGlowMapBytes * m + 128 * y + x] = Low8(GlowLevel(r));
      }
    }
  }
}

void BuildSqrtTable(Tables& tables) {
  // The largest index, 16,383, gives 127, so every root fits a byte.
  for (int i = 0; i < 16384; ++i)
    tables.SqrtTable[i] = Low8(Trunc(std::sqrt(static_cast<double>(i))));
}

void BuildGlowProfiles(Tables& tables) {
  for (int i = 0; i < 128; ++i) {
    for (int m = 0; m < 3; ++m) {
      const float r = static_cast<float>(static_cast<double>(i) / kGlowRadius[m]);
      tables.GlowProfiles[m][i] = Low16(GlowLevel(r));
    }
  }
}

void BuildDiscHalfWidths(Tables& tables) {
  for (int i = 0; i < 128; ++i) {
    for (int m = 0; m < 3; ++m) {
      // Half the width of a disc at i rows from its centre: radius 70 at row 42 gives sqrt(4900 -
      // 1764) = 56. Rows past the radius go negative and are stored as 0 instead of reaching the
      // square root.
      const float s = static_cast<float>(kDiscRadius[m] * kDiscRadius[m] - i * i);
      tables.DiscHalfWidths[m][i] = s < 0.0f ? 0 : Low16(Trunc(std::sqrt(static_cast<double>(s))));
    }
  }
}

// Coverage 0..255 becomes the drawing scale 0..63; must run exactly once.
void ShiftFontBitmap(LayersState& layers) {
  // Full coverage 255 becomes 63; a second pass would take it down to 15.
  for (uint8_t& coverage : layers.FontBitmap) coverage = static_cast<uint8_t>(coverage >> 2);
}

}  // namespace

// Takes x first, the reverse of std::atan2.
double ArcTan2(double x, double y) {
  return std::atan2(y, x);
}

float GlowFalloff(float x) {
  const double xe = x;
  // At x = 0 this is infinite and so is the result, which GlowLevel relies on Clamp01 to bound.
  const double a = 0.1 / xe - 0.1;
  const double b = (xe - 0.5f) * (xe - 0.5f) + 0.04;
  const double c = 0.0012 / (b * b);
  const double c2 = c * c, c4 = c2 * c2;
  // The eighth power of c adds a narrow ring at x = 0.5, where c = 0.0012 / 0.0016 = 0.75 and the
  // term is about 0.1; away from there it all but vanishes.
  const double r = a + c4 * c4;
  // The linear factor brings the glow smoothly to 0 at x = 0.7, about 89 pixels out for radius
  // 127, well inside the 128-pixel quadrant.
  if (0.7 >= xe) return static_cast<float>(r * (1 - xe / 0.7));
  return 0.0f;
}

void BuildTables(Intro& intro) {
  Tables& tables = intro.tables;
  BuildWaveTable(tables);
  BuildWarpTable(intro.blocks.WarpTable);
  ResetBlockChange(intro.raytrace);
  BuildAbsDiff(tables);
  BuildChangeBonus(tables);
  BuildGlowMaps(intro.blocks.GlowMaps);
  BuildSqrtTable(tables);
  BuildGlowProfiles(tables);
  BuildDiscHalfWidths(tables);
  ShiftFontBitmap(intro.layers);
}

}  // namespace q2
