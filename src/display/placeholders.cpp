// Empty stand-ins for the output paths until the display work lands.
#include "display/output.h"
#include "driver/intro.h"

namespace q2 {

void SetupFakeTruecolor(Intro&) {}
void PresentFakeTruecolor(Intro&) {}
void SetupHiColor(Intro&) {}
void PresentHiColor16(Intro&) {}
void PresentHiColor15(Intro&) {}

}  // namespace q2
