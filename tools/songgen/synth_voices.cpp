// The seven voices of the song. Pitched voices are tuned so that the note
// C-4 sounds at 261.3 Hz (one waveform period of 64 values at 16726 Hz, or
// of 128 values at 33452 Hz); drums play at their own rate on C-4.
#include <cmath>

#include "synth.h"

namespace q2::songgen {
namespace {

constexpr double kTwoPi = 2.0 * kPi;
constexpr double kPeak = 0.97;  // of full scale, after quantising

Sample Finish(const Signal& x, uint32_t rate) {
  Sample s;
  s.data = Quantize(x, kPeak);
  s.c2_rate = rate;
  return s;
}

Sample FinishLooped(const Signal& x, uint32_t rate, uint32_t loop_start) {
  Sample s = Finish(x, rate);
  s.looped = true;
  s.loop_start = loop_start;
  s.loop_end = static_cast<uint32_t>(s.data.size());
  return s;
}

}  // namespace

// Sine whose pitch falls from about 155 Hz to 45 Hz, a short noise click on
// top, soft-clipped for punch.
Sample Kick() {
  constexpr double kRate = 12000;
  constexpr size_t kLength = 3600;
  Signal x(kLength);
  Noise noise(0x4B1C);
  double phase = 0;
  for (size_t i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 45.0 + 110.0 * std::exp(-t / 0.028);
    phase += kTwoPi * hz / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.14);
    const double click = 0.35 * noise.Next() * std::exp(-t / 0.0015);
    x[i] = std::tanh(1.6 * (body + click));
  }
  HighPass1(x, 12.0, kRate);
  FadeIn(x, 8);
  FadeOut(x, 900);
  return Finish(x, static_cast<uint32_t>(kRate));
}

// Two falling tones for the shell and band-limited noise for the wires.
Sample Snare() {
  constexpr double kRate = 22050;
  constexpr size_t kLength = 4190;
  Signal tone(kLength), wires(kLength);
  Noise noise(0x5A4E);
  double p1 = 0, p2 = 0;
  for (size_t i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    p1 += kTwoPi * (180.0 + 40.0 * std::exp(-t / 0.01)) / kRate;
    p2 += kTwoPi * (330.0 + 60.0 * std::exp(-t / 0.01)) / kRate;
    tone[i] = (0.6 * std::sin(p1) + 0.35 * std::sin(p2)) * std::exp(-t / 0.035);
    wires[i] = noise.Next() * (0.25 * std::exp(-t / 0.012) + 0.75 * std::exp(-t / 0.065));
  }
  HighPass2(wires, 1200.0, kRate);
  LowPass2(wires, 9000.0, kRate);
  Signal x(kLength);
  for (size_t i = 0; i < kLength; ++i) x[i] = std::tanh(1.3 * (tone[i] + 0.9 * wires[i]));
  HighPass1(x, 20.0, kRate);
  FadeIn(x, 12);
  FadeOut(x, 1200);
  return Finish(x, static_cast<uint32_t>(kRate));
}

// Noise and a cluster of inharmonic partials above 6 kHz; long enough to
// serve as an open hat, cut short by the score for closed hats.
Sample Hat() {
  constexpr double kRate = 22050;
  constexpr size_t kLength = 3308;
  static constexpr double kPartials[] = {6120.0, 7345.0, 8210.0, 9433.0, 10140.0};
  Signal x(kLength);
  Noise noise(0x4A7);
  for (size_t i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double metal = 0;
    for (double hz : kPartials) metal += std::sin(kTwoPi * hz * t + hz);
    const double envelope = 0.55 * std::exp(-t / 0.008) + 0.45 * std::exp(-t / 0.05);
    x[i] = (noise.Next() + 0.18 * metal) * envelope;
  }
  HighPass2(x, 6500.0, kRate);
  HighPass2(x, 5000.0, kRate);
  FadeIn(x, 6);
  FadeOut(x, 900);
  return Finish(x, static_cast<uint32_t>(kRate));
}

// A saw whose low-pass closes over the first 16 periods and then stays, so
// eight periods of the settled tone loop. 128 values per period at 33452 Hz.
// The loop starts half a period after the attack, away from the saw's edge.
Sample Bass() {
  constexpr double kRate = 33452;
  constexpr size_t kPeriod = 128, kAttack = 16 * kPeriod, kLoop = 8 * kPeriod;
  constexpr size_t kLoopStart = kAttack + kPeriod / 2;
  constexpr int kHarmonics = 60;
  Signal x(kLoopStart + kLoop);
  for (size_t i = 0; i < x.size(); ++i) {
    const double n = static_cast<double>(i);
    const double settle = SettlingDecay(n, 600.0, kAttack);
    const double cutoff = 3.0 + 13.0 * settle;  // in harmonics
    const double level = 0.75 + 0.25 * settle;
    const double theta = kTwoPi * n / kPeriod;
    double v = 0.6 * std::sin(theta);  // extra weight on the fundamental
    for (int k = 1; k <= kHarmonics; ++k) {
      const double ratio = k / cutoff;
      v += std::sin(k * theta) / (k * std::sqrt(1.0 + ratio * ratio * ratio * ratio));
    }
    x[i] = level * v;
  }
  FadeIn(x, 24);
  return FinishLooped(x, static_cast<uint32_t>(kRate), kLoopStart);
}

// Five detuned saws whose fundamentals make 122 to 126 whole cycles in the
// 7936-value loop (about 14 cents apart), so every partial loops without a
// seam; softened by a gentle low-pass. The loop is rotated to start at the
// upward zero crossing that comes closest to zero.
Sample Pad() {
  constexpr double kRate = 16726;
  constexpr size_t kLength = 7936;  // 124 periods of 64
  constexpr int kHarmonics = 30;
  static constexpr int kCycles[] = {122, 123, 124, 125, 126};
  static constexpr double kWeights[] = {0.5, 0.85, 1.0, 0.85, 0.5};
  Noise noise(0x9AD);
  double phases[5][kHarmonics + 1];
  for (auto& voice : phases)
    for (double& p : voice) p = kPi * noise.Next();
  Signal x(kLength);
  for (size_t i = 0; i < kLength; ++i) {
    const double u = kTwoPi * static_cast<double>(i) / kLength;
    double v = 0;
    for (int voice = 0; voice < 5; ++voice) {
      for (int k = 1; k <= kHarmonics; ++k) {
        const double ratio = k / 5.0;
        v += kWeights[voice] * std::sin(k * kCycles[voice] * u + phases[voice][k]) /
             (k * (1.0 + ratio * ratio));
      }
    }
    x[i] = v;
  }
  size_t start = 0;
  for (size_t i = 1; i < kLength; ++i) {
    if (x[i - 1] <= 0 && x[i] > 0 && std::fabs(x[i]) < std::fabs(x[start])) start = i;
  }
  Signal rotated(kLength);
  for (size_t i = 0; i < kLength; ++i) rotated[i] = x[(start + i) % kLength];
  return FinishLooped(rotated, static_cast<uint32_t>(kRate), 0);
}

// A pulse-and-saw blend with a brighter attack. The loop holds one cycle of
// a gentle vibrato (about 5 Hz at A-4, +-15 cents) whose phase returns to a
// whole number of periods at both loop ends.
Sample Lead() {
  constexpr double kRate = 16726;
  constexpr double kPeriod = 64;
  constexpr size_t kAttack = 32 * 64, kLoop = 80 * 64;
  constexpr int kHarmonics = 24;
  constexpr double kDepth = 0.0087;  // relative frequency swing
  Signal x(kAttack + kLoop);
  for (size_t i = 0; i < x.size(); ++i) {
    const double n = static_cast<double>(i);
    double cycles = n / kPeriod;
    if (i >= kAttack) {
      const double m = (n - kAttack) / static_cast<double>(kLoop);
      cycles +=
          kDepth * static_cast<double>(kLoop) / (kTwoPi * kPeriod) * (1.0 - std::cos(kTwoPi * m));
    }
    const double settle = SettlingDecay(n, 500.0, kAttack);
    const double cutoff = 9.0 + 9.0 * settle;
    const double level = 0.85 + 0.15 * settle;
    const double theta = kTwoPi * cycles;
    double v = 0;
    for (int k = 1; k <= kHarmonics; ++k) {
      const double pulse = std::sin(k * kPi * 0.3) * 1.3;  // 30 % duty pulse
      const double ratio = k / cutoff;
      v += (pulse + 0.6) * std::sin(k * theta) / (k * (1.0 + ratio * ratio * ratio));
    }
    x[i] = level * v;
  }
  FadeIn(x, 48);
  return FinishLooped(x, static_cast<uint32_t>(kRate), kAttack);
}

// Two slightly detuned plucked strings: every partial decays on its own,
// the upper ones faster. Spread partial phases keep the attack's peak low.
Sample Pluck() {
  constexpr double kRate = 16726;
  constexpr size_t kLength = 5600;
  constexpr int kHarmonics = 28;
  Noise noise(0x7C1);
  double phases[kHarmonics + 1];
  for (double& p : phases) p = kPi * noise.Next();
  Signal x(kLength);
  for (size_t i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double theta = kTwoPi * static_cast<double>(i) / 64.0;
    double v = 0;
    for (int k = 1; k <= kHarmonics; ++k) {
      const double decay = std::exp(-t * (4.0 + 0.9 * std::pow(k, 1.3)));
      const double weight = 1.0 / std::pow(k, 0.9);
      v += weight * decay *
           (std::sin(k * theta + phases[k]) + 0.5 * std::sin(k * theta * 1.0035 + 1.0 + phases[k]));
    }
    x[i] = v;
  }
  HighPass1(x, 30.0, kRate);
  FadeIn(x, 10);
  FadeOut(x, 2400);
  return Finish(x, static_cast<uint32_t>(kRate));
}

}  // namespace q2::songgen
