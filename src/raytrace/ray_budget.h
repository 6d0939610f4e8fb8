#pragma once
// The adaptive ray budget: where each frame's rays go, how their colours enter
// the RayBuffer, the block change statistics that steer them, and how many
// rays a frame gets.
//
// RayBuffer pixel: byte 0 staleness (0 for a pixel traced directly, the
// splat level for a painted neighbour), bytes 1..3 red, green, blue 0..113.
#include <array>
#include <cstdint>

#include "state/image_size.h"
#include "state/raytrace_state.h"
#include "state/tables.h"
#include "state/vector3.h"

namespace q2 {

struct Intro;

// One neighbour painted by a ray: pixel offset, and the level (8 x the
// distance, truncated) that a target must be staler than to be repainted.
struct SplatEntry {
  int8_t Dx;
  int8_t Dy;
  uint8_t Level;
  int16_t Offset;  // byte offset in the RayBuffer: 4 (kImageWidth dy + dx)
};
extern const std::array<SplatEntry, 26> SplatTable;

struct Channels {
  uint8_t Red, Green, Blue;
};

// Start-up values of the block statistics: every image block gets sum 0,
// count 0 and map value 3; guard-ring entries and unused map columns 0.
void ResetBlockChange(RaytraceState& rt);

// Reduces the block change statistics to BlockChangeMap and halves the
// weight of blocks whose count exceeds 3; the first step of every output
// pass.
void UpdateBlockChange(Intro& intro);

// The primary ray of pixel (x, y) from CameraPosition, through the camera
// basis and CameraZoom, normalised.
Vec3 PrimaryRayDirection(const RaytraceState& rt, double x, double y);

// The three terms of every image pixel's primary ray, for one camera:
// -W CameraZoom, (x / ImageWidth - 0.5) U for each column and (0.5 - y /
// ImageHeight) 0.6 V for each row, each worked out once as the ray's sum
// has it; PixelDirection adds them in its order and normalises, the same
// singles as PrimaryRayDirection at the pixel's coordinates.
struct PixelDirections {
  std::array<double, 3> Camera;
  std::array<std::array<double, 3>, kImageWidth> Across;
  std::array<std::array<double, 3>, kImageHeight> Up;
};
void MakePixelDirections(const RaytraceState& rt, PixelDirections& directions);
Vec3 PixelDirection(const PixelDirections& directions, int x, int y);

// A traced colour times RayGain, capped at 1.8, to channel values 0..113
// (1.0 is 63).
Channels ColourToChannels(const Vec3& colour, float gain);

inline constexpr uint32_t kCandidates = 10;  // pixels a draw chooses among

// Chooses the pixel of the next ray: the stalest of ten candidates, weighted
// by its block's recent change, drawn from RaySeed with the low 16 bits of
// the tick count. Candidates cover columns 2..157, rows 2..97.
void ChooseRayPixel(RaytraceState& rt, const uint8_t* ray_buffer, const Tables& tables,
                    uint16_t tick, int& x, int& y);

// The draw's values made ahead, for the draws of one frame: the sequence of
// seeds is fixed by a seed and the tick count, so the values after Seed
// under Tick, Values[Start..End), serve the next draw when RaySeed and the
// tick count are still Seed and Tick, and the following draws go on from
// them. Any other seed or tick makes them anew. A draw also finds the next
// draw's candidates (they do not depend on the RayBuffer, only their scores
// do), so that work runs alongside the ray being traced. Only a cache: the
// choice is the same with a fresh one.
struct DrawAhead {
  uint16_t Seed = 0, Tick = 0;
  int Start = 0, End = 0;
  alignas(16) std::array<uint16_t, 256> Values;
  // Found: the candidates of the draw after Seed under Tick are worked out:
  // their values' low bytes (column, row by turns), their places (pixel
  // offset in bits 0..15, BlockChangeMap index above), and the index from
  // Start of the last value they take, -1 for a draw the value-by-value
  // rule must make.
  bool Found = false;
  int Last = -1;
  std::array<uint8_t, 2 * kCandidates> Bytes;
  std::array<uint32_t, kCandidates> Places;
};
void ChooseRayPixel(RaytraceState& rt, DrawAhead& ahead, const uint8_t* ray_buffer,
                    const Tables& tables, uint16_t tick, int& x, int& y);
// Finds the candidates of the draw from seed under tick into ahead, for a
// ChooseRayPixel to come; they do not depend on the RayBuffer, only their
// scores do.
void FindCandidates(DrawAhead& ahead, uint16_t seed, uint16_t tick);

// ChooseRayPixelScalar draws value by value as the rule has it and is the
// reference; ChooseRayPixel gives the same pixel and seed, gathering the
// taken values with BMI2 where the processor has it; ChooseRayPixelPortable
// is ChooseRayPixel without BMI2.
void ChooseRayPixelPortable(RaytraceState& rt, DrawAhead& ahead, const uint8_t* ray_buffer,
                            const Tables& tables, uint16_t tick, int& x, int& y);
void ChooseRayPixelScalar(RaytraceState& rt, const uint8_t* ray_buffer, const Tables& tables,
                          uint16_t tick, int& x, int& y);

// Writes one ray's channels at (x, y): block statistics, the pixel, and the
// splat into staler neighbours inside the image.
// The splat of a ray at (x, y) with colour (staleness byte 0): every
// SplatTable neighbour inside the image that is staler than the entry's level
// becomes the colour with that level. PaintSplatScalar tests the entries one
// at a time from the last and is the reference; PaintSplat gives the same
// bytes, in integer lanes of four pixels where the target has them, for
// columns 2..157 (the candidates' columns).
void PaintSplat(uint8_t* ray_buffer, int x, int y, uint32_t colour);
void PaintSplatScalar(uint8_t* ray_buffer, int x, int y, uint32_t colour);

void RecordRay(RaytraceState& rt, uint8_t* ray_buffer, const Tables& tables, int x, int y,
               Channels v);

// Prepares the objects and traces rays until the deadline (TimerTickCount
// milliseconds, signed comparison) has come and RaysFloor rays are done, or
// RaysMax rays are done; returns the number traced.
uint32_t TraceFrame(Intro& intro, int32_t deadline);

// Prepares the objects and traces every pixel of the image once, writing its
// channels with staleness 0 (no statistics, no splats): a still of the scene
// as the rays see it.
void TraceEveryPixel(Intro& intro);

// Whether the raytracer step of a frame with this RayGain traces (else the
// frame's RaysTraced is the last traced frame's).
bool RaytracerTraces(const Intro& intro);

// The frame code's raytracer step, right after UpdateCameraPath and the
// ImageEnergy decay: traces while RayGain > 0.0001 (else resets the RayBuffer
// once when the raytracer has just gone dark), then sets RayDeadline and
// RaysFloor for the next frame from RayWeight^(1/4).
void RunRaytracerStep(Intro& intro);

}  // namespace q2
