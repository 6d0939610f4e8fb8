#pragma once
// State of the raytracer: scene, camera, ray budget.
#include <array>
#include <cstdint>

#include "state/scene_object.h"
#include "state/vector3.h"

namespace q2 {

// One block statistic per 8 x 8 pixel block, with a guard ring of one block
// around the 13 x 20 image blocks: block rows -1..13, block columns -1..20.
// Neighbour updates of edge blocks land in the ring, so they need no test;
// ring entries are written but never read. Index with (by, bx) in those
// ranges; cells[by + 1][bx + 1] is the storage behind it.
struct GuardedBlockArray {
  static constexpr int kFirstRow = -1, kLastRow = 13;
  static constexpr int kFirstColumn = -1, kLastColumn = 20;
  static constexpr int kRows = kLastRow - kFirstRow + 1;           // 15
  static constexpr int kColumns = kLastColumn - kFirstColumn + 1;  // 22

  std::array<std::array<int32_t, kColumns>, kRows> cells{};

  int32_t& operator()(int by, int bx) { return cells[by + 1][bx + 1]; }
  int32_t operator()(int by, int bx) const { return cells[by + 1][bx + 1]; }
};

// Image blocks: columns bx = x div 8 (0..19), rows by = y div 8 (0..12; row
// 12 covers pixel rows 96..99 only).
inline constexpr int kBlockColumns = 20;
inline constexpr int kBlockRows = 13;

inline constexpr int kObjectCount = 6;

struct SceneLight {
  Vec3 Position{250.0f, -75.0f, 200.0f};  // rewritten every frame by UpdateCameraPath
  Vec3 Colour{310.0f, 220.0f, 30.0f};     // energies, divided by distances in the shading
};

// Primary rays are built from these: D = -W * zoom + (x / 160 - 0.5) U + (0.5 - y / 100) 0.6 V.
struct CameraBasis {
  Vec3 U, V, W;  // W: unit vector from the camera towards its target
};

struct RaytraceState {
  // The scene. Objects are numbered 1..6 (Object(n) is Objects[n - 1]);
  // 1 .. FirstCylinder - 1 are tested as spheres, FirstCylinder .. LastObject
  // as cylinders, the rest are ignored.
  std::array<SceneObject, kObjectCount> Objects{};
  int16_t LastObject = 2;
  int16_t FirstCylinder = 3;
  uint8_t FogRipple = 0;
  Vec3 Background{0.0f, 0.0f, 0.0f};
  SceneLight Light;
  Vec3 CameraPosition{-70.0f, -40.0f, 150.0f};
  CameraBasis Basis;
  float CameraZoom = 0.6f;

  SceneObject& Object(int n) { return Objects[n - 1]; }
  const SceneObject& Object(int n) const { return Objects[n - 1]; }

  // The exposure and the ray budget.
  float RayGain = 0.0f;
  float RayGainPrevious = 0.0f;
  float RayWeight = 0.0f;
  int32_t RayDeadline = 0;
  uint16_t RaysFloor = 0;
  int32_t RaysTraced = 0;
  uint16_t RaySeed = 0;  // state of the candidate draw

  // Ray budget block statistics (ResetBlockChange gives their start-up
  // values). BlockChangeMap[by][bx]: the recent mean change per channel of
  // image block (bx, by); columns 20..31 of each row are unused.
  GuardedBlockArray BlockChangeSum;
  GuardedBlockArray BlockChangeCount;
  std::array<std::array<uint8_t, 32>, kBlockRows> BlockChangeMap{};
};

}  // namespace q2
