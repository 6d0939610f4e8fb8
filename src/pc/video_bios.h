#pragma once
// INT 10h, the BIOS video service. Function 0 (AH = 0) sets the mode in AL:
// the standard registers of modes 0x03 and 0x13 and cleared video memory.
#include "pc/cpu_frame.h"

namespace pc {

void VideoBiosService(void* context, CpuFrame& frame);

}  // namespace pc
