#pragma once
// The program's VGA module: masked register writes, the DAC and the mode
// helpers.
#include <cstdint>

namespace q2 {

struct Intro;

inline constexpr int16_t kImageWidth = 160;
inline constexpr int16_t kImageHeight = 100;

void SetVideoMode(Intro& intro, uint8_t mode);
// port index <- index; old <- data; data <- (old AND NOT mask) XOR value.
void WriteCrtcMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value);
void WriteGraphicsMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value);
void WriteSequencerMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value);
void WriteAttributeMasked(Intro& intro, uint8_t index, uint8_t mask, uint8_t value);
void SetDacColor(Intro& intro, uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
void SetUnchained256(Intro& intro);
void SetCellHeight(Intro& intro, uint8_t lines);
void SetDacCommand(Intro& intro, uint8_t value);
void UnlockExtendedCrtc(Intro& intro);

}  // namespace q2
