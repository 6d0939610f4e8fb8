#pragma once
// Short-window loudness envelopes of 16-bit stereo renders and their
// correlation at a lag, for comparing two players' renders of one song.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "state/numeric.h"

namespace q2::testing {

struct WavData {
  uint32_t rate_hz = 0;
  uint16_t channels = 0;
  std::vector<int16_t> samples;
  double Seconds() const { return channels ? double(samples.size()) / channels / rate_hz : 0.0; }
};

// Reads a 16-bit PCM WAV, skipping chunks other than fmt and data.
inline bool ReadWav(const std::string& path, WavData& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  auto le16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  auto le32 = [&](size_t at) { return uint32_t(le16(at) | uint32_t{le16(at + 2)} << 16); };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t size = le32(at + 4);
    const size_t body = at + 8;
    if (body + size > b.size()) return false;
    if (id == "fmt ") {
      if (le16(body) != 1 || le16(body + 14) != 16) return false;
      out.channels = le16(body + 2);
      out.rate_hz = le32(body + 4);
    } else if (id == "data") {
      out.samples.resize(size / 2);
      for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = static_cast<int16_t>(le16(body + 2 * i));
    }
    at = body + size + (size & 1);
  }
  return out.channels > 0 && out.rate_hz > 0;
}

// Seconds until the last sample louder than threshold (absolute value).
inline double AudibleSeconds(const WavData& w, int threshold) {
  size_t last = 0;
  for (size_t i = 0; i < w.samples.size(); ++i) {
    if (std::abs(int{w.samples[i]}) > threshold) last = i + 1;
  }
  return double(last) / w.channels / w.rate_hz;
}

// Loudness in dBFS of a window of frames (mono mix), every hop frames.
inline std::vector<double> LoudnessEnvelope(const WavData& w, size_t hop, size_t window) {
  const size_t frames = w.samples.size() / w.channels;
  std::vector<double> prefix(frames + 1, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    double mono = 0.0;
    for (uint16_t c = 0; c < w.channels; ++c) mono += w.samples[f * w.channels + c];
    mono /= w.channels;
    prefix[f + 1] = prefix[f] + mono * mono;
  }
  std::vector<double> env;
  const double full_scale = 32768.0 * 32768.0;
  for (size_t start = 0; start + window <= frames; start += hop) {
    const double mean = (prefix[start + window] - prefix[start]) / double(window);
    env.push_back(10.0 * std::log10(mean / full_scale + 1e-8));  // dBFS, floor -80
  }
  return env;
}

// Pearson correlation of a[i] and b[i * scale + lag] for i in [first, last);
// scale stretches a's time axis onto b's (1 when both run at one speed).
inline double CorrelationAt(const std::vector<double>& a, const std::vector<double>& b, long first,
                            long last, long lag, double scale = 1.0) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  long n = 0;
  for (long i = first; i < last; ++i) {
    const long j = q2::Round(i * scale) + lag;
    if (i < 0 || j < 0 || i >= long(a.size()) || j >= long(b.size())) continue;
    sa += a[i], sb += b[j], saa += a[i] * a[i], sbb += b[j] * b[j], sab += a[i] * b[j];
    ++n;
  }
  if (n < 2) return 0.0;
  const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

struct BestLag {
  long lag = 0;
  double correlation = -2.0;
};

inline BestLag FindBestLag(const std::vector<double>& a, const std::vector<double>& b, long first,
                           long last, long max_lag, double scale = 1.0) {
  BestLag best;
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    const double c = CorrelationAt(a, b, first, last, lag, scale);
    if (c > best.correlation) best = {lag, c};
  }
  return best;
}

}  // namespace q2::testing
