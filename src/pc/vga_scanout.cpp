#include "pc/vga_scanout.h"

#include "pc/pc.h"

namespace pc {

// Placeholder until the display work lands: a black screen.
void Scanout(const Pc&, Picture& out) { out.rgb.fill(0); }

}  // namespace pc
