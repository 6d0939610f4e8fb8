// The timer handler and the player's life cycle on the machine clock.
#include "music/music_timer.h"

#include <gtest/gtest.h>

#include "music_fixture.h"
#include "port_log.h"

namespace q2 {
namespace {

using testing::Fx;
using testing::MusicFixture;
using testing::Note;
using testing::OnePatternSong;
using testing::PortLog;
using testing::S3mEvent;
using testing::S3mSong;

// Advances the machine until n more timer interrupts have come.
void Interrupts(MusicFixture& f, uint64_t n) {
  // The due time is asked for again on each pass, as it moves on with every interrupt. The extra
  // count leaves the clock just past the last one.
  pc::Pc& pc = f.t.machine;
  for (uint64_t i = 0; i < n; ++i) pc.clock.AdvanceTo(pc, pc.pit.NextInterruptAt() + 1);
}

// The pattern has no events, so nothing in the song changes the tempo given here.
S3mSong TempoSong(uint8_t tempo) {
  S3mSong s = OnePatternSong({});
  s.tempo = tempo;
  return s;
}

TEST(MusicTimer, StartMusicTakesOverTheTimerAt1000Hz) {
  MusicFixture f(TempoSong(125));
  // Vector 8 is the PC's timer interrupt, IRQ 0.
  EXPECT_EQ(f.t.machine.GetVector(8).handler, &MusicTimerHandler);
  EXPECT_EQ(f.t.machine.pit.state.divisor, kTimerDivisor);
  // Timer control word: channel 0, low byte then high byte, mode 3 (square wave).
  EXPECT_EQ(f.t.machine.pit.state.mode, 0x36);
  EXPECT_TRUE(f.t.machine.InterruptsEnabled());
  EXPECT_EQ(f.m().Playing, 1);
}

TEST(MusicTimer, SongTicksComeEveryTickIntervalQuarterInterrupts) {
  struct Case {
    uint8_t tempo;
    uint16_t interval;
    std::vector<uint64_t> tick_interrupts;  // interrupt numbers carrying the first song ticks
  };
  // The interval counts quarter interrupts, and the remainder carries over from tick to tick. An
  // interval of 77 is 19.25 interrupts, so ticks fall due at 19.25, 38.5, 57.75 and 77 and come
  // with interrupts 19, 38, 57 and 77: the fourth gap is 20 long.
  const Case cases[] = {
      {125, 80, {20, 40, 60}},
      {129, 77, {19, 38, 57, 77}},  // 19.25 interrupts a tick on average
      {250, 40, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    MusicFixture f(TempoSong(c.tempo));
    EXPECT_EQ(f.m().TickInterval, c.interval) << int{c.tempo};
    std::vector<uint64_t> seen;
    // Steps one interrupt at a time and notes those that moved the song. The loop stops right at
    // the last expected tick, which is why TimerTickCount can be compared with its number.
    for (uint64_t i = 1; seen.size() < c.tick_interrupts.size(); ++i) {
      const int32_t before = f.m().MusicTickCount;
      Interrupts(f, 1);
      if (f.m().MusicTickCount != before) seen.push_back(i);
    }
    EXPECT_EQ(seen, c.tick_interrupts) << int{c.tempo};
    EXPECT_EQ(f.m().TimerTickCount, c.tick_interrupts.back());
  }
}

TEST(MusicTimer, TempoZeroGivesTheSaturatedInterval) {
  MusicFixture f(TempoSong(0));
  // The largest positive signed 16-bit value; in quarter interrupts that is a song tick about
  // every 8 seconds.
  EXPECT_EQ(f.m().TickInterval, 0x7FFF);
}

TEST(MusicTimer, PauseFreezesTheSongButNotTheInterruptCount) {
  MusicFixture f(TempoSong(125));
  Interrupts(f, 100);
  EXPECT_EQ(f.m().MusicTickCount, 5);
  f.m().MusicPaused = 1;
  const uint8_t row_tick = f.m().RowTick;
  // Long enough for ten song ticks if the pause didn't hold them back.
  Interrupts(f, 200);
  EXPECT_EQ(f.m().TimerTickCount, 300u);
  EXPECT_EQ(f.m().MusicTickCount, 5);
  EXPECT_EQ(f.m().RowTick, row_tick);
  f.m().MusicPaused = 0;
  // The pause began right on a tick, so one full interval of 20 interrupts is needed for the next.
  Interrupts(f, 20);
  EXPECT_EQ(f.m().MusicTickCount, 6);
}

TEST(MusicTimer, PreviousHandlerRunsAbout18TimesASecondAndEveryInterruptIsAcknowledged) {
  MusicFixture f(TempoSong(125));
  const uint32_t bios_before = f.t.machine.bios_tick_count;
  const uint32_t eoi_before = f.t.machine.pic.state.eoi_count;
  Interrupts(f, 1000);
  // The BIOS tick is due once per 65536 timer counts. 1000 interrupts of 1193 counts make 1193000,
  // which holds 18 whole periods.
  EXPECT_EQ(f.t.machine.bios_tick_count - bios_before, 1000u * 1193 / 65536);  // 18
  // Exactly one acknowledgement for each interrupt, including those that also run the previous
  // handler.
  EXPECT_EQ(f.t.machine.pic.state.eoi_count - eoi_before, 1000u);
  EXPECT_EQ(f.t.machine.pic.state.in_service, 0);
}

TEST(MusicTimer, SeekPastTheEndPlaysNoRowAndEndsAtTheSecondTick) {
  // At speed 1 a row lasts one tick, and each row gets a note, so any row played after the seek
  // would show up in the port log.
  S3mSong s = OnePatternSong({}, 1);
  for (int r = 0; r < 64; ++r)
    s.patterns[0].push_back({.row = r, .channel = 0, .note = Note(4, 0), .instrument = 1});
  s.orders.assign(28, 0);
  s.orders.push_back(0xFF);
  MusicFixture f(s);
  ASSERT_EQ(f.m().SongLength, 28);
  // Stops on a tick boundary, so each run of 20 interrupts below carries exactly one song tick.
  Interrupts(f, 200);
  const int32_t ticks = f.m().MusicTickCount;
  // Created after the first ticks, so the notes they played aren't in it.
  PortLog log(f.t.machine);
  SetSongPosition(f.intro(), 40, 0);
  // Order 40 is limited to the song length, one past the last order, 27.
  EXPECT_EQ(f.m().NextOrder, 28);
  Interrupts(f, 20);
  EXPECT_EQ(f.m().MusicTickCount, ticks + 1);
  // The first tick only takes the jump; the end is noticed on the tick after it.
  EXPECT_EQ(f.m().CurrentOrder, 28);
  EXPECT_EQ(f.m().SongEnded, 0);
  EXPECT_TRUE(log.WritesOf(0x01).empty());  // no note of order 28
  Interrupts(f, 20);
  EXPECT_EQ(f.m().MusicTickCount, ticks + 2);
  EXPECT_EQ(f.m().SongEnded, 1);
  Interrupts(f, 200);
  EXPECT_EQ(f.m().MusicTickCount, ticks + 2);  // an ended song stays frozen
}

TEST(MusicTimer, SetSongPositionLimitsItsOrder) {
  struct Case {
    uint16_t order, row;
    uint8_t next_order, next_row;
  };
  // The song length is 4 here, and an order equal to it is allowed. Order 9 comes down to 4, while
  // 0xFFFF, which is -1 as a signed word, gives 0. Row 70 passes unchanged although a pattern has
  // 64 rows.
  const Case cases[] = {{2, 5, 2, 5},   {3, 0, 3, 0},      {4, 0, 4, 0},
                        {9, 70, 4, 70}, {0xFFFF, 1, 0, 1}, {1, 0x1FF, 1, 0xFF}};
  for (const Case& c : cases) {
    S3mSong s = OnePatternSong({});
    s.orders = {0, 0, 0, 0, 0xFF};
    MusicFixture f(s);
    SetSongPosition(f.intro(), c.order, c.row);
    EXPECT_EQ(f.m().JumpPending, 1);
    EXPECT_EQ(f.m().NextOrder, c.next_order) << c.order;
    EXPECT_EQ(f.m().NextRow, c.next_row) << c.row;
  }
}

TEST(MusicTimer, StopMusicGivesTheTimerBackAndSilencesTheChannels) {
  MusicFixture f(OnePatternSong({{.row = 0, .channel = 4, .note = Note(4, 0), .instrument = 1}}));
  const pc::InterruptVector bios = f.m().OldTimerHandler;
  // Row 0 starts with interrupt 20, so by now voice 4 is sounding and the stop has something to
  // silence.
  Interrupts(f, 30);
  ASSERT_EQ(f.voice(4).control & 1, 0);
  StopMusic(f.intro());
  EXPECT_EQ(f.t.machine.GetVector(8), bios);
  EXPECT_EQ(f.t.machine.pit.state.divisor, 0xFFFF);
  EXPECT_EQ(f.m().ChainStep, 0xFFFF);
  EXPECT_EQ(f.m().Playing, 0);
  for (int v = 0; v < 10; ++v) {
    // The two low control bits are the card's stopped and stop flags.
    EXPECT_EQ(f.voice(v).control & 3, 3) << v;
    EXPECT_EQ(f.voice(v).current, 0u) << v;
  }
  const uint32_t bios_ticks = f.t.machine.bios_tick_count;
  // At divisor 65535 three periods bring three interrupts, and each must now reach the BIOS
  // handler directly.
  f.t.machine.clock.AdvanceTo(f.t.machine, f.t.machine.clock.SoundTime() + 3 * 65535 + 1);
  EXPECT_EQ(f.t.machine.bios_tick_count, bios_ticks + 3);
}

TEST(MusicTimer, StartMusicNeedsALoadedModuleAndIsNotReentered) {
  MusicFixture f(OnePatternSong({}), false);
  UnloadModule(f.intro());
  StartMusic(f.intro());
  EXPECT_EQ(f.m().Playing, 0);
  EXPECT_NE(f.t.machine.GetVector(8).handler, &MusicTimerHandler);
  MusicFixture g(OnePatternSong({}));
  // Two song ticks have passed by now, so a second start that reset the count would be noticed.
  Interrupts(g, 50);
  const int32_t ticks = g.m().MusicTickCount;
  StartMusic(g.intro());  // already playing: nothing happens
  EXPECT_EQ(g.m().MusicTickCount, ticks);
}

TEST(MusicTimer, InitPlayerParksTheVoicesAndClearsTheSilentArea) {
  MusicFixture f(OnePatternSong({}), false);
  // Dirties more than the 32 bytes to be cleared, so that byte 32 can show where the clearing
  // stops.
  for (int a = 0; a < 40; ++a) f.t.machine.gus.Dram()[a] = 0x55;
  InitPlayer(f.intro());
  for (int a = 0; a < 32; ++a) EXPECT_EQ(f.t.machine.gus.Dram()[a], 0) << a;
  EXPECT_EQ(f.t.machine.gus.Dram()[32], 0x55);
  EXPECT_EQ(f.m().CardMemoryNext, 16u);
  EXPECT_EQ(f.m().ChannelCount, 4);
  EXPECT_EQ(f.m().ModuleLoaded, 0);
  // All 14 active voices are parked, not just those the song's channels use.
  for (int v = 0; v < 14; ++v) {
    EXPECT_EQ(f.voice(v).control & 3, 3) << v;
    EXPECT_EQ(f.voice(v).end >> 10, 1u) << v;
    EXPECT_EQ(f.voice(v).volume, 0) << v;
    EXPECT_EQ(f.voice(v).pan, 7) << v;
  }
  // Saved here so that StopMusic can put it back later.
  EXPECT_EQ(f.m().OldTimerHandler, f.t.machine.GetVector(8));
}

TEST(MusicTimer, UnloadModuleStopsAndForgetsTheModule) {
  MusicFixture f(OnePatternSong({}));
  // Called while the song plays, so it must stop the music as well; the slow divisor at the end
  // shows that the timer was given back.
  UnloadModule(f.intro());
  EXPECT_EQ(f.m().Playing, 0);
  EXPECT_EQ(f.m().ModuleLoaded, 0);
  EXPECT_EQ(f.m().CardMemoryNext, 16u);
  for (const auto& r : f.m().InstrumentTable) {
    for (uint8_t b : r) ASSERT_EQ(b, 0);
  }
  EXPECT_EQ(f.t.machine.pit.state.divisor, 0xFFFF);
}

TEST(MusicTimer, TheHandlerSettlesFinishedRampsAtTheLevel) {
  MusicFixture f(OnePatternSong(
      {{.row = 0, .channel = 1, .note = Note(4, 0), .instrument = 1, .volume = 40}}));
  Interrupts(f, 21);  // the note starts on the 20th and its ramp ends within a millisecond
  EXPECT_EQ(f.voice(1).ramp_control & 3, 3);
  // The volume must equal the channel's Level exactly, not merely come near it where the ramp
  // stopped.
  EXPECT_EQ(f.voice(1).volume, f.ch(1).Level);
}

}  // namespace
}  // namespace q2

namespace q2 {
namespace {

TEST(MusicTimer, WithoutTheCardTheSongKeepsItsTiming) {
  // The tempo change on row 3 comes with song tick 19, interrupt 380, so the comparison covers
  // both the old and the new interval.
  S3mSong s = testing::OnePatternSong(
      {{.row = 0, .channel = 0, .note = testing::Note(4, 0), .instrument = 1},
       {.row = 3, .channel = 0, .command = testing::Fx('T'), .info = 150}});
  MusicFixture with(s);
  MusicFixture without(s, true, /*sound_card=*/false);
  EXPECT_EQ(without.m().GusBasePort, 0x200);
  for (int step = 0; step < 10; ++step) {
    // 97 isn't a multiple of the 20-interrupt tick, so the two machines are compared at varying
    // points within a tick.
    Interrupts(with, 97);
    Interrupts(without, 97);
    EXPECT_EQ(without.m().MusicTickCount, with.m().MusicTickCount) << step;
    EXPECT_EQ(without.m().CurrentRow, with.m().CurrentRow) << step;
    EXPECT_EQ(without.m().TimerTickCount, with.m().TimerTickCount) << step;
  }
  // The sound output must also run on for the same number of frames when there is no card to play.
  EXPECT_EQ(with.t.machine.audio.Frames(), without.t.machine.audio.Frames());
}

}  // namespace
}  // namespace q2
