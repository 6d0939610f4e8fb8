#include "pc/video_bios.h"

#include "pc/pc.h"

namespace pc {

void VideoBiosService(void* context, CpuFrame& frame) {
  Pc& pc = *static_cast<Pc*>(context);
  const uint8_t function = static_cast<uint8_t>(frame.eax >> 8);
  if (function != 0x00) return;                                 // only the mode set is used
  const uint8_t mode = static_cast<uint8_t>(frame.eax & 0x7F);  // bit 7 would keep memory
  pc.vga.LoadStandardMode(mode);
  if ((frame.eax & 0x80) == 0) pc.vram.Clear();
}

}  // namespace pc
