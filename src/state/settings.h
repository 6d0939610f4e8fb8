#pragma once
// The settings the command line fills (ParseOptions is their only writer).
#include <cstdint>

namespace q2 {

struct Settings {
  uint8_t FogEnabled = 1;
  uint8_t HiColorEnabled = 0;
  uint8_t HiColor15Bit = 0;
  uint8_t HiColorDacValue = 0x80;
  uint8_t DebugMode = 0;
  int16_t FrameDelay = 130;  // ms
  uint16_t RaysMin = 100;
  uint16_t RaysMax = 400;

  bool operator==(const Settings&) const = default;
};

}  // namespace q2
