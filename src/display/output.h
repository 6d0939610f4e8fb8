#pragma once
// The display set-ups and output passes (fake truecolour and HiColor).
namespace q2 {

struct Intro;

void SetupFakeTruecolor(Intro& intro);
void PresentFakeTruecolor(Intro& intro);
void SetupHiColor(Intro& intro);
void PresentHiColor16(Intro& intro);
void PresentHiColor15(Intro& intro);

}  // namespace q2
