#pragma once
// What the machine's sound output produced so far: interleaved 16-bit stereo
// frames (left, right) at rate_hz, appended as the machine clock advances.
// The host takes them away. Without a sound card the machine still produces
// silence at the chip's default rate, so a recording keeps its length.
#include <cstdint>
#include <vector>

namespace pc {

struct AudioOut {
  uint32_t rate_hz = 44100;
  std::vector<int16_t> samples;  // L, R, L, R, ...

  size_t Frames() const { return samples.size() / 2; }
  // Moves everything produced so far into out (replacing its contents).
  void TakeAll(std::vector<int16_t>& out) {
    out.swap(samples);
    samples.clear();
  }
};

}  // namespace pc
