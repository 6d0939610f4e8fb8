#pragma once
// Conversion of an S3M module file into the ModuleImage the player loads:
// the first 500 header bytes, the instrument headers with the loop flag in
// byte 0x24, delta-coded unsigned sample bodies, and the patterns unpacked
// into 5-byte cells with the S3M effects mapped to the player's codes.
//
// The same code serves the build-time converter, the run-time --module path
// and the fuzz target. It reads through bounds-checked accessors only; any
// file it cannot turn into a playable image is rejected with one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/module_image.h"

namespace q2 {

struct S3mConversion {
  bool ok = false;
  std::string error;                  // one line, set when !ok
  std::vector<std::string> warnings;  // one line each: what was changed or dropped
  ModuleImageData image;
};

S3mConversion ConvertS3m(const uint8_t* data, size_t size);

// The player's effect for an S3M command (1 = A .. 26 = Z) and its
// parameter, with the parameter as the player wants it.
struct MappedEffect {
  Effect effect = Effect::kNone;
  uint8_t param = 0;
  bool dropped = false;  // the player lacks this effect
};
MappedEffect MapS3mEffect(uint8_t command, uint8_t info);

}  // namespace q2
