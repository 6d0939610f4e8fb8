#pragma once
// The start-up table builder (BuildTables) and the two functions its tables
// are drawn from.

namespace q2 {

struct Intro;

// Builds every table, in this order: WaveTable, WarpTable (angle and depth,
// then shade), the ray budget's block statistics, AbsDiff, ChangeBonus,
// GlowMaps, SqrtTable, GlowProfiles, DiscHalfWidths, and the one-time shift of
// the FontBitmap. Needs the WarpTable and GlowMaps blocks allocated.
void BuildTables(Intro& intro);

// The angle of the vector (x, y), in (-pi, pi].
double ArcTan2(double x, double y);

// The glow's radial falloff at relative radius x: a 1/x glow plus a narrow
// ring near 0.5, pulled to 0 at 0.7; +inf at 0.
float GlowFalloff(float x);

}  // namespace q2
