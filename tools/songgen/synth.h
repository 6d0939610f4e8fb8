#pragma once
// Sample synthesis. Every sample of the song is computed here from a few
// parameters: no recorded sound goes into the module. Signals are doubles
// in [-1, 1] at the sample's own rate until Quantize turns them into 8-bit.
#include <cstdint>
#include <string>
#include <vector>

#include "song_model.h"

namespace q2::songgen {

inline constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

// Deterministic white noise in [-1, 1) (a 32-bit linear congruential generator).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// One-pole high-pass (a DC blocker at the given corner), in place.
void HighPass1(Signal& x, double corner_hz, double rate_hz);
// Second-order Butterworth high- and low-pass (bilinear transform), in place.
void HighPass2(Signal& x, double corner_hz, double rate_hz);
void LowPass2(Signal& x, double corner_hz, double rate_hz);
// Raised-cosine fades over the first / last n values.
void FadeIn(Signal& x, size_t n);
void FadeOut(Signal& x, size_t n);
// Scales the peak to `peak` of full scale and rounds to 8-bit signed values.
std::vector<int8_t> Quantize(const Signal& x, double peak);

// Goes from 1 at n = 0 to exactly 0 at n = end along an exponential of time
// constant tau (in values), so a decaying parameter lands on its sustained
// value where a loop starts.
double SettlingDecay(double n, double tau, double end);

// The sample of one named voice: "kick", "snare", "hat", "bass", "pad",
// "lead" or "pluck". Throws std::runtime_error for any other name.
Sample SynthesiseVoice(const std::string& voice);

Sample Kick();
Sample Snare();
Sample Hat();
Sample Bass();
Sample Pad();
Sample Lead();
Sample Pluck();

}  // namespace q2::songgen
