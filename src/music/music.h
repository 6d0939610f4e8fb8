#pragma once
// The music subsystem's operations that start-up, shutdown and the main loop
// call (sound card driver, module loader, timer and music clock).
#include <cstdint>

namespace q2 {

struct Intro;

void DetectCard(Intro& intro);
void ResetCard(Intro& intro);
void InitPlayer(Intro& intro);
void LoadModule(Intro& intro);
void UnloadModule(Intro& intro);
void StartMusic(Intro& intro);
void StopMusic(Intro& intro);
void SetSongPosition(Intro& intro, uint16_t order, uint16_t row);

}  // namespace q2
