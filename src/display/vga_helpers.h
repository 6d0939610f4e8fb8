#pragma once
// The program's VGA module: masked register writes, the DAC, the mode
// helpers, whole-block allocation, and the number/text conversions.
#include <cstdint>
#include <string>
#include <string_view>

#include "state/image_size.h"

namespace q2 {

struct Intro;

// A 65,536-byte heap block at offset 0 of its segment.
uint8_t* AllocSegment(Intro& intro);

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

std::string IntToStr(int32_t value, int width);
// Fixed point with `decimals` digits, rounded to nearest with ties to even.
std::string RealToStr(double value, int width, int decimals);
// Decimal or $hexadecimal, optional sign after leading blanks; 0 for anything
// malformed or outside the signed 32-bit range.
int32_t StrToInt(std::string_view text);

}  // namespace q2
