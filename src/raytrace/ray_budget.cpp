#include "raytrace/ray_budget.h"

#include "driver/intro.h"

namespace q2 {

void ResetBlockChange(Intro& intro) {
  RaytraceState& rt = intro.raytrace;
  rt.BlockChangeSum = {};
  rt.BlockChangeCount = {};
  for (auto& row : rt.BlockChangeMap) {
    row.fill(0);
    for (int bx = 0; bx < kBlockColumns; ++bx) row[bx] = 3;
  }
}

}  // namespace q2
