/*
 * Filters, fades and quantises the signals that the voice functions compute, and maps a voice name
 * to its function. Filters and fades overwrite the signal in place; Quantize comes last because it
 * scales by the peak it finds. No state survives a call, so each filter starts from silence.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "state/numeric.h"

namespace q2::songgen {
namespace {

// Coefficients are already divided by a0, so Run needs no division.
struct Biquad {
  double b0, b1, b2, a1, a2;
  void Run(Signal& x) const {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
};

// Butterworth (Q = 1/sqrt 2) coefficients by the bilinear transform.
Biquad Butterworth(double corner_hz, double rate_hz, bool high) {
  // The tangent pre-warps the corner so it lands exactly on corner_hz; that must stay below half
  // of rate_hz.
  const double w = std::tan(kPi * corner_hz / rate_hz);
  const double q = std::sqrt(0.5);
  const double norm = 1.0 / (1.0 + w / q + w * w);
  Biquad f{};
  if (high) {
    f.b0 = norm;
    f.b1 = -2.0 * norm;
  } else {
    f.b0 = w * w * norm;
    f.b1 = 2.0 * f.b0;
  }
  f.b2 = f.b0;
  f.a1 = 2.0 * (w * w - 1.0) * norm;
  f.a2 = (1.0 - w / q + w * w) * norm;
  return f;
}

}  // namespace

void HighPass1(Signal& x, double corner_hz, double rate_hz) {
  const double r = std::exp(-2.0 * kPi * corner_hz / rate_hz);
  double previous_in = 0, previous_out = 0;
  for (double& v : x) {
    const double out = v - previous_in + r * previous_out;
    // Saved before v is overwritten, since the next step needs the unfiltered input.
    previous_in = v;
    previous_out = out;
    v = out;
  }
}

void HighPass2(Signal& x, double corner_hz, double rate_hz) {
  Butterworth(corner_hz, rate_hz, true).Run(x);
}

void LowPass2(Signal& x, double corner_hz, double rate_hz) {
  Butterworth(corner_hz, rate_hz, false).Run(x);
}

void FadeIn(Signal& x, size_t n) {
  n = std::min(n, x.size());
  for (size_t i = 0; i < n; ++i)
    x[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(n));
}

void FadeOut(Signal& x, size_t n) {
  n = std::min(n, x.size());
  const size_t start = x.size() - n;
  // Using i + 1 brings the last value to zero; n = 0 skips the loop and its division.
  for (size_t i = 0; i < n; ++i)
    x[start + i] *= 0.5 + 0.5 * std::cos(kPi * static_cast<double>(i + 1) / static_cast<double>(n));
}

std::vector<int8_t> Quantize(const Signal& x, double peak) {
  double largest = 0;
  for (double v : x) largest = std::max(largest, std::fabs(v));
  // With peak 0.97 the largest value becomes 123.19 and rounds to 123; an all-zero signal stays
  // zero.
  const double gain = largest > 0 ? peak * 127.0 / largest : 0.0;
  std::vector<int8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int8_t>(std::clamp(q2::Round(x[i] * gain), -127, 127));
  return out;
}

double SettlingDecay(double n, double tau, double end) {
  if (n >= end) return 0.0;
  // Subtracting the floor avoids a step at the end: for tau 600 and end 2048 the bare exponential
  // would still be about 0.033.
  const double floor = std::exp(-end / tau);
  return (std::exp(-n / tau) - floor) / (1.0 - floor);
}

Sample SynthesiseVoice(const std::string& voice) {
  if (voice == "kick") return Kick();
  if (voice == "snare") return Snare();
  if (voice == "hat") return Hat();
  if (voice == "bass") return Bass();
  if (voice == "pad") return Pad();
  if (voice == "lead") return Lead();
  if (voice == "pluck") return Pluck();
  throw std::runtime_error("unknown synthesiser voice " + voice);
}

}  // namespace q2::songgen
