#pragma once
// How test failures show the records the tests compare: by field, not as
// the bytes of the object.
#include <ostream>

#include "host/run/host_options.h"
#include "state/settings.h"

namespace q2 {

inline void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{FogEnabled " << int{s.FogEnabled} << ", HiColorEnabled " << int{s.HiColorEnabled}
      << ", HiColor15Bit " << int{s.HiColor15Bit} << ", HiColorDacValue " << int{s.HiColorDacValue}
      << ", DebugMode " << int{s.DebugMode} << ", FrameDelay " << s.FrameDelay << ", RaysMin "
      << s.RaysMin << ", RaysMax " << s.RaysMax << "}";
}

}  // namespace q2

namespace host {

inline void PrintTo(const OutputSize& size, std::ostream* os) {
  *os << size.width << "x" << size.height;
}

}  // namespace host
