// Empty stand-ins until the raytracer work lands.
#include "driver/intro.h"
#include "raytrace/ray_budget.h"

namespace q2 {

void UpdateBlockChange(Intro&) {}

}  // namespace q2
