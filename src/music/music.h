#pragma once
// The music subsystem's operations that start-up, shutdown and the main loop
// call (sound card driver, module loader, timer and music clock).
#include <cstdint>

#include "music/player.h"

namespace q2 {

struct Intro;

void DetectCard(Player player);
void ResetCard(Player player);
void InitPlayer(Player player);
void LoadModule(Player player);
void UnloadModule(Player player);
// Installs the timer handler, whose work is charged at the run's costs: the
// handler's context is the whole Intro.
void StartMusic(Intro& intro);
void StopMusic(Player player);
void SetSongPosition(Player player, uint16_t order, uint16_t row);

}  // namespace q2
