/*
 * Keeps the word as given and loads a masked copy on x86, so x87 errors give default results, not
 * traps.
 */
#include "pc/fpu.h"

namespace pc {

void Fpu::SetControl(uint16_t control_word) {
  control_word_ = control_word;
#if defined(__x86_64__) || defined(__i386__)
  const uint16_t loaded = static_cast<uint16_t>(control_word | kExceptionMasks);
  __asm__ volatile("fldcw %0" : : "m"(loaded));
#endif
}

}  // namespace pc
