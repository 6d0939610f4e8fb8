#pragma once
// The program's VGA module: masked register writes, the DAC and the mode
// helpers.
#include <cstdint>

#include "state/image_size.h"

namespace pc {
class Pc;
}  // namespace pc

namespace q2 {

void SetVideoMode(pc::Pc& pc, uint8_t mode);
// port index <- index; old <- data; data <- (old AND NOT mask) XOR value.
void WriteCrtcMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value);
void WriteGraphicsMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value);
void WriteSequencerMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value);
void WriteAttributeMasked(pc::Pc& pc, uint8_t index, uint8_t mask, uint8_t value);
void SetDacColor(pc::Pc& pc, uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
void SetUnchained256(pc::Pc& pc);
void SetCellHeight(pc::Pc& pc, uint8_t lines);
void SetDacCommand(pc::Pc& pc, uint8_t value);
void UnlockExtendedCrtc(pc::Pc& pc);

}  // namespace q2
