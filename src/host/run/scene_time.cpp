#include "host/run/scene_time.h"

#include "state/numeric.h"

namespace host {

SeekPoint SeekPointFor(double t) {
  // Rows are 1/64 of a unit: the seek lands on the row that t falls in.
  const int32_t rows = q2::Trunc(t * 64.0);
  SeekPoint p;
  p.order = static_cast<uint16_t>(rows / 64);
  p.row = static_cast<uint16_t>(rows % 64);
  p.tick = rows * 6;
  return p;
}

}  // namespace host
