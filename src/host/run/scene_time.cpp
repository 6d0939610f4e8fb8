#include "host/run/scene_time.h"

#include "state/numeric.h"

namespace host {

SeekPoint SeekPointFor(double t) {
  // The seek lands on the row that t falls in.
  const int32_t rows = q2::Trunc(t * kRowsPerPattern);
  SeekPoint p;
  p.order = static_cast<uint16_t>(rows / kRowsPerPattern);
  p.row = static_cast<uint16_t>(rows % kRowsPerPattern);
  p.tick = rows * kTicksPerRow;
  return p;
}

}  // namespace host
