#pragma once
// The window's sound level: what the viewer hears, never what the machine
// makes (captures and WAV files keep the machine's samples).
#include <cstdint>
#include <string>
#include <vector>

namespace host {

inline constexpr int kVolumeStepPercent = 10;

struct Volume {
  int percent = 100;  // 0..100
  bool muted = false;

  int Level() const { return muted ? 0 : percent; }
  // Up or down by a step, within 0..100; a step unmutes.
  void Step(int steps);
  void ToggleMute() { muted = !muted; }
  // As the window says it: "volume 70 %", "muted".
  std::string Text() const;
};

// Scales samples to level percent in place (integer, towards zero).
void ApplyVolume(std::vector<int16_t>& samples, int level_percent);

}  // namespace host
