#pragma once
// State of the raytracer: scene, camera, ray budget. (Filled in with the
// raytracer work.)
#include <cstdint>

namespace q2 {

struct RaytraceState {
  float RayGain = 0.0f;
  float RayGainPrevious = 0.0f;
  float RayWeight = 0.0f;
  int32_t RayDeadline = 0;
  uint16_t RaysFloor = 0;
  int32_t RaysTraced = 0;
};

}  // namespace q2
