// Empty stand-ins for the music operations until the sound work lands.
#include "driver/intro.h"
#include "music/music.h"

namespace q2 {

void InitPlayer(Intro&) {}
void LoadModule(Intro&) {}
void UnloadModule(Intro&) {}
void StartMusic(Intro&) {}
void StopMusic(Intro&) {}
void SetSongPosition(Intro&, uint16_t, uint16_t) {}

}  // namespace q2
