#pragma once
// A machine with the divide guard, the card found and reset, the player
// initialised and a module (built from an S3mSong) loaded and, by default,
// started; the song is then stepped tick by tick with SongTick.
#include <string>

#include "driver/divide_guard.h"
#include "music/gus_driver.h"
#include "music/music.h"
#include "music/s3m_convert.h"
#include "music/sequencer.h"
#include "s3m_builder.h"
#include "support/test_machine.h"

namespace q2::testing {

struct MusicFixture {
  TestMachine t;
  S3mConversion conversion;
  ModuleImage view;

  explicit MusicFixture(const S3mSong& song, bool start = true, bool sound_card = true)
      : t(sound_card) {
    const std::vector<uint8_t> file = BuildS3m(song);
    conversion = ConvertS3m(file.data(), file.size());
    view = conversion.image.View();
    InstallDivideGuard(t.intro);
    DetectCard(t.intro);
    ResetCard(t.intro);
    InitPlayer(t.intro);
    if (!conversion.ok) return;
    t.intro.music.Module = &view;
    LoadModule(t.intro);
    if (start) StartMusic(t.intro);
  }
  Intro& intro() { return t.intro; }
  MusicState& m() { return t.intro.music; }
  ChannelState& ch(int c) { return t.intro.music.Channels[c]; }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) SongTick(t.intro);
  }
  const pc::gf1::VoiceState& voice(int v) const { return t.machine.gus.state.voices[v]; }
};

// A song with one instrument (a looping wave) and the given events in pattern 0.
inline S3mSong OnePatternSong(std::vector<S3mEvent> events, uint8_t speed = 6) {
  S3mSong s;
  s.speed = speed;
  S3mSample smp;
  smp.pcm = SquareWave(400, 40, 60);
  smp.loop = true;
  smp.loop_start = 0;
  smp.loop_end = 400;
  smp.volume = 48;
  S3mSample second = smp;
  second.volume = 32;
  second.loop = false;
  second.c2 = 16726;
  s.samples = {smp, second};
  s.patterns = {std::move(events)};
  return s;
}

}  // namespace q2::testing
