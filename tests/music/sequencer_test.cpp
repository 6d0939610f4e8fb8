// The sequencer, driven tick by tick on small S3M fixtures: row timing,
// notes and periods, every effect family, order skipping and the song end.
#include "music/sequencer.h"

#include <gtest/gtest.h>

#include <functional>

#include "music/gus_tables.h"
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

// With a C2 frequency of 8363 this note has period 1712 and frequency value 194, the figures most
// tests here start from.
constexpr uint8_t C4 = Note(4, 0);

// A value of the song state after each of n ticks.
std::vector<int> Trace(MusicFixture& f, int n, const std::function<int(MusicFixture&)>& value) {
  // Ticks first and reads afterwards, so element 0 is the state after the first tick and the state
  // on entry is not recorded. The fixture stays advanced by n ticks, so a second trace goes on
  // from there and a test that needs tick 1 again builds a new fixture.
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    f.Tick();
    out.push_back(value(f));
  }
  return out;
}

// The rows processed, in order (a row is processed on its first tick).
std::vector<int> RowsPlayed(MusicFixture& f, int ticks) {
  std::vector<int> rows;
  for (int i = 0; i < ticks; ++i) {
    f.Tick();
    // RowTick is 1 only after the tick that begins a row, so a row held for several ticks is
    // listed once, while a row replayed by a loop is listed again.
    if (f.m().RowTick == 1) rows.push_back(f.m().CurrentRow);
  }
  return rows;
}

TEST(SequencerPeriods, NoteStartAndFrequencyDivisionsSaturate) {
  MusicFixture f(OnePatternSong({}));
  struct PeriodCase {
    uint8_t note;
    uint32_t c2;
    uint16_t period;
  };
  // One octave up, or twice the C2 frequency, halves the period: 1712 becomes 856. A C2 of 0 gives
  // the ceiling 32000 instead of dividing by zero. B9 at 65535 would come to about 3.6 and is held
  // at 5. Only the low 16 bits of C2 count, so 0x10000 + 8363 acts as 8363, and semitone 13 gives
  // the same period as semitone 0.
  const PeriodCase periods[] = {{C4, 8363, 1712},         {Note(5, 0), 8363, 856},
                                {Note(4, 11), 8363, 907}, {C4, 16726, 856},
                                {C4, 0, 32000},           {Note(0, 0), 1, 32000},
                                {Note(9, 11), 65535, 5},  {C4, 0x10000 + 8363, 1712},
                                {Note(4, 13), 8363, 1712}};
  for (const PeriodCase& c : periods) {
    EXPECT_EQ(NoteStartPeriod(f.intro(), c.note, c.c2), c.period)
        << std::hex << int{c.note} << " " << std::dec << c.c2;
  }
  struct FrequencyCase {
    uint16_t period, value;
  };
  // The value is 332528 divided by the period, rounded down: 332528 / 1712 is 194. Period 6 gives
  // 55421, which still fits 16 bits; period 5 would give 66505, which does not, so it yields
  // 0x7FFF, as does period 0. The saturated value is therefore lower than the one for period 6.
  const FrequencyCase values[] = {{1712, 194}, {856, 388},  {5, 0x7FFF},
                                  {0, 0x7FFF}, {32000, 10}, {6, 55421}};
  for (const FrequencyCase& c : values)
    EXPECT_EQ(FrequencyValue(f.intro(), c.period), c.value) << c.period;
  EXPECT_EQ(ArpeggioPeriod(C4, 8363), 1712);
  // The arpeggio has a limit of its own: a zero C2 gives 0x7FFF here, where NoteStartPeriod gives
  // 32000.
  EXPECT_EQ(ArpeggioPeriod(C4, 0), 0x7FFF);
  // All of C2 is used, unlike in NoteStartPeriod: 1712 * 8363 / 100000 is 143.
  EXPECT_EQ(ArpeggioPeriod(C4, 100000), 143);  // a true 32-bit division
}

TEST(SequencerRows, SpeedSixProcessesRowZeroAtOnceAndRowOneOnTheSeventhTick) {
  MusicFixture f(OnePatternSong({{.row = 0, .channel = 0, .note = C4, .instrument = 1},
                                 {.row = 1, .channel = 0, .note = Note(5, 0), .instrument = 1}}));
  // The first tick processes row 0 without waiting out a row length, so row 1 comes on tick 7, not
  // tick 6.
  const std::vector<int> rows = Trace(f, 8, [](MusicFixture& g) { return g.m().CurrentRow; });
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
  MusicFixture g(OnePatternSong({{.row = 0, .channel = 0, .note = C4, .instrument = 1},
                                 {.row = 1, .channel = 0, .note = Note(5, 0), .instrument = 1}}));
  // Needs its own fixture because the first one has already been ticked into row 1. The seventh
  // value doubles from 194 to 388 as the octave rises.
  const std::vector<int> freq = Trace(g, 7, [](MusicFixture& h) { return h.voice(0).frequency; });
  EXPECT_EQ(freq, (std::vector<int>{194, 194, 194, 194, 194, 194, 388}));
  EXPECT_EQ(g.ch(0).Period, 856);
}

TEST(SequencerRows, NewNoteStartsTheVoiceAndFadesInFromALowLevel) {
  MusicFixture f(
      OnePatternSong({{.row = 0, .channel = 2, .note = C4, .instrument = 1, .volume = 40}}));
  PortLog log(f.t.machine);
  f.Tick();
  const pc::gf1::VoiceState& v = f.voice(2);
  const uint32_t address = f.m().SampleAddressTable[1];
  // The two low bits are the stop bits of the GF1 voice control register, so zero means the voice
  // is running.
  EXPECT_EQ(v.control & 3, 0);
  EXPECT_EQ(v.control & 8, 8);  // the instrument loops
  // The shift by 10 drops the fraction and leaves a whole sample address. Playback begins two
  // samples past the start address.
  EXPECT_EQ(v.current >> 10, address + 2);
  EXPECT_EQ(v.start >> 10, address);
  EXPECT_EQ(v.end >> 10, address + 399);
  EXPECT_EQ(v.volume, 0x4E00);  // ramp start level
  // The ramp end register holds only the high byte of a volume, hence the shift. The channel's
  // Level already holds the full 16-bit target while the voice itself is still at the low starting
  // level.
  EXPECT_EQ(v.ramp_end, kVolumeTable[40] >> 8);
  EXPECT_EQ(v.ramp_control, 0);
  EXPECT_EQ(f.ch(2).Level, kVolumeTable[40]);
  EXPECT_EQ(f.ch(2).Volume, 40);
  EXPECT_EQ(f.ch(2).Instrument, 1);
}

TEST(SequencerEffects, TonePortamentoReachesItsTargetOnTheRowsSecondTickAndStays) {
  S3mSong s = OnePatternSong(
      {{.row = 0, .channel = 0, .note = C4, .instrument = 1},
       {.row = 1, .channel = 0, .note = C4, .instrument = 3, .command = Fx('G'), .info = 3}},
      4);
  // Instrument numbers count from 1, so the entry at index 2 is instrument 3. It copies the first
  // sample and differs only in its C2 frequency.
  s.samples.push_back(s.samples[0]);
  // 1712 * 8363 / 8412 is 1702. The distance of ten is less than one slide step of 3 * 4 = 12, so
  // a slide that did not stop at its target would show 1700.
  s.samples[2].c2 = 8412;  // C4 at period 1702: ten below
  MusicFixture f(s);
  // Plays all four ticks of row 0, so that the trace below begins on the first tick of row 1.
  f.Tick(4);
  ASSERT_EQ(f.ch(0).Period, 1712);
  const std::vector<int> periods = Trace(f, 4, [](MusicFixture& g) { return g.ch(0).Period; });
  // The row's first tick only sets the target and the second one slides. The note on this row does
  // not restart at its own period, or the first value would already be 1702.
  EXPECT_EQ(periods, (std::vector<int>{1712, 1702, 1702, 1702}));
  EXPECT_EQ(f.ch(0).TargetPeriod, 1702);
  EXPECT_EQ(f.voice(0).frequency, 332528 / 1702);
}

TEST(SequencerEffects, PitchSlidesNormalFineAndExtraFine) {
  struct Case {
    char letter;
    uint8_t info;
    // A normal slide moves by four times the parameter on each tick but the first: E02 adds 8
    // three times, from 856 to 880. High nibble F makes it fine, the same step once on the first
    // tick (EF2 gives 864). High nibble E makes it extra fine, the bare low nibble once (EE2 gives
    // 858).
    std::vector<int> periods;  // after ticks 1..4 of the row (speed 4)
  };
  // The note sets period 856 (C4 at twice the neutral C2 frequency).
  const Case cases[] = {
      {'E', 0x02, {856, 864, 872, 880}}, {'E', 0xF2, {864, 864, 864, 864}},
      {'E', 0xE2, {858, 858, 858, 858}}, {'F', 0x03, {856, 844, 832, 820}},
      {'F', 0xF3, {844, 844, 844, 844}}, {'F', 0xE3, {853, 853, 853, 853}},
  };
  for (const Case& c : cases) {
    // Row 1 carries the same command with parameter 0 and no note, so that a change of period
    // there can only come from the remembered parameter.
    MusicFixture f(OnePatternSong({{.row = 0,
                                    .channel = 0,
                                    .note = C4,
                                    .instrument = 2,
                                    .command = Fx(c.letter),
                                    .info = c.info},
                                   {.row = 1, .channel = 0, .command = Fx(c.letter), .info = 0}},
                                  4));
    EXPECT_EQ(Trace(f, 4, [](MusicFixture& g) { return g.ch(0).Period; }), c.periods)
        << c.letter << std::hex << int{c.info};
    // A zero parameter takes the memory: the next row slides by as much again.
    const int row_change = c.periods[3] - 856;
    const int before = f.ch(0).Period;
    // For E02 this row takes the period from 880 to 904, by 24 like the row before.
    f.Tick(4);
    EXPECT_EQ(f.ch(0).Period - before, row_change) << c.letter << std::hex << int{c.info};
  }
}

TEST(SequencerEffects, PitchSlidesStayWithinTheirLimits) {
  // C0 starts near 27392 and each slide adds 127 * 4 = 508. One row of five slides reaches only
  // about 29932, so the second row is needed: ten slides would reach 32472 without the limit.
  MusicFixture down(OnePatternSong({{.row = 0,
                                     .channel = 0,
                                     .note = Note(0, 0),
                                     .instrument = 1,
                                     .command = Fx('E'),
                                     .info = 0x7F},
                                    {.row = 1, .channel = 0, .command = Fx('E'), .info = 0}}));
  down.Tick(12);
  EXPECT_EQ(down.ch(0).Period, kMaxPeriod);
  MusicFixture up(OnePatternSong({{.row = 0,
                                   .channel = 0,
                                   .note = Note(9, 0),
                                   .instrument = 2,
                                   .command = Fx('F'),
                                   .info = 0x7F}}));
  // C9 on instrument 2 has a period of about 26, so the first slide of 508 would already take it
  // below zero without the lower limit.
  up.Tick(6);
  EXPECT_EQ(up.ch(0).Period, kMinPeriod);
  // At the lowest period the quotient no longer fits 16 bits, so the card gets the saturated
  // value.
  EXPECT_EQ(up.voice(0).frequency, 0x7FFF);
}

TEST(SequencerEffects, VolumeSlidesFineAndNormal) {
  struct Case {
    uint8_t info;
    uint8_t start;
    // A zero high nibble slides down and a zero low nibble slides up, from the second tick on,
    // within 0 to 64: 0x0F takes 64 to 49, 34, 19, 4 and then 0. High nibble F is a fine slide
    // down and low nibble F a fine slide up, once on the first tick. 0xFF counts as down (64 to
    // 49), and with two ordinary nibbles the low one wins: 0x23 goes down by 3.
    std::vector<int> volumes;  // after ticks 1..6
  };
  const Case cases[] = {
      {0x0F, 64, {64, 49, 34, 19, 4, 0}},   {0xF0, 10, {10, 25, 40, 55, 64, 64}},
      {0xFF, 64, {49, 49, 49, 49, 49, 49}}, {0x1F, 10, {11, 11, 11, 11, 11, 11}},
      {0x23, 64, {64, 61, 58, 55, 52, 49}}, {0xF2, 64, {62, 62, 62, 62, 62, 62}},
  };
  for (const Case& c : cases) {
    MusicFixture f(OnePatternSong({{.row = 0,
                                    .channel = 1,
                                    .note = C4,
                                    .instrument = 1,
                                    .volume = c.start,
                                    .command = Fx('D'),
                                    .info = c.info}}));
    EXPECT_EQ(Trace(f, 6, [](MusicFixture& g) { return g.ch(1).Volume; }), c.volumes)
        << std::hex << int{c.info};
    // The card level has to follow the last slid volume, not the volume the note started with.
    EXPECT_EQ(f.ch(1).Level, kVolumeTable[c.volumes.back()]);
  }
}

TEST(SequencerEffects, NoteCutRampsDownOnItsTick) {
  const S3mSong song = OnePatternSong({{.row = 0,
                                        .channel = 0,
                                        .note = C4,
                                        .instrument = 1,
                                        .volume = 64,
                                        .command = Fx('S'),
                                        .info = 0xC2}});
  MusicFixture f(song);
  const std::vector<int> levels = Trace(f, 4, [](MusicFixture& g) { return g.ch(0).Level; });
  // The parameter counts ticks from zero, so SC2 cuts on the third tick of the row.
  EXPECT_EQ(levels, (std::vector<int>{0xFE00, 0xFE00, 0, 0}));
  MusicFixture g(song);
  // A fresh fixture is stopped right after the cutting tick, to look at the ramp before it has
  // moved.
  g.Tick(2);
  PortLog log(g.t.machine);
  g.Tick();
  const auto& v = g.voice(0);
  // Bit 6 makes the ramp run downward, and its lower bound 0x40 is where it ends. The voice's
  // volume is still 0xFE because the tick only sets the ramp going; the note fades out and is not
  // chopped off.
  EXPECT_EQ(v.ramp_control, 0x40);
  EXPECT_EQ(v.ramp_start, 0x40);
  EXPECT_EQ(v.volume >> 8, 0xFE);
}

TEST(SequencerEffects, NoteCutZeroWithANoteStopsTheVoiceAndStartsNothing) {
  MusicFixture f(OnePatternSong(
      {{.row = 0, .channel = 0, .note = C4, .instrument = 1, .command = Fx('S'), .info = 0xC0}}));
  PortLog log(f.t.machine);
  f.Tick();
  // Bit 0 set means that the voice is stopped.
  EXPECT_EQ(f.voice(0).control & 1, 1);
  EXPECT_TRUE(log.WritesOf(0x01).empty());  // no frequency: no StartVoice
  EXPECT_EQ(f.ch(0).Level, 0);
}

TEST(SequencerEffects, NoteDelayStartsTheNoteOnItsTickAtItsLevel) {
  MusicFixture f(OnePatternSong({{.row = 0,
                                  .channel = 3,
                                  .note = C4,
                                  .instrument = 2,
                                  .volume = 50,
                                  .command = Fx('S'),
                                  .info = 0xD2}}));
  // SD2 counts from zero like the note cut, so two ticks pass in silence and the third starts the
  // note.
  f.Tick(2);
  EXPECT_EQ(f.voice(3).control & 1, 1) << "not started on ticks 1 and 2";
  f.Tick();
  const auto& v = f.voice(3);
  const uint32_t address = f.m().SampleAddressTable[2];
  EXPECT_EQ(v.control & 3, 0);
  // The volume register takes the full 16-bit table entry at once, where an undelayed note begins
  // at 0x4E00 and ramps up.
  EXPECT_EQ(v.volume, kVolumeTable[50]);  // no fade-in
  EXPECT_EQ(v.current >> 10, address + 2);
  EXPECT_EQ(v.start >> 10, address);
  // The end lies at 401 here, while instrument 1, which loops, ends at 399.
  EXPECT_EQ(v.end >> 10, address + 400 + 1);
  EXPECT_EQ(v.frequency, 332528 / 856);
  EXPECT_EQ(v.pan, f.ch(3).Pan);
}

TEST(SequencerFlow, JumpAndBreakOnOneRowInBothChannelOrders) {
  struct Case {
    // Channels are processed in ascending order, so the later effect can override the earlier. A
    // jump after a break replaces the order but keeps the break's row; a break after a jump sets
    // the order to the current one plus 1. The row parameter is read as decimal digits: 0x12 is
    // row 12.
    std::string what;
    std::vector<S3mEvent> events;
    int order, row;
  };
  const std::vector<Case> cases = {
      {"break then jump",
       {{.row = 0, .channel = 0, .command = Fx('C'), .info = 0x12},
        {.row = 0, .channel = 1, .command = Fx('B'), .info = 3}},
       3,
       12},
      {"jump then break",
       {{.row = 0, .channel = 0, .command = Fx('B'), .info = 3},
        {.row = 0, .channel = 1, .command = Fx('C'), .info = 0x12}},
       1,
       12},
      {"jump alone", {{.row = 0, .channel = 4, .command = Fx('B'), .info = 2}}, 2, 0},
      {"jump past the end changes nothing",
       {{.row = 0, .channel = 4, .command = Fx('B'), .info = 4}},
       0,
       1},
  };
  for (const Case& c : cases) {
    S3mSong s = OnePatternSong(c.events);
    // Orders 0 to 3 can be played and index 4 holds the end marker, so a jump to 3 is valid and a
    // jump to 4 is refused.
    s.orders = {0, 0, 0, 0, 0xFF};
    MusicFixture f(s);
    f.Tick(2);  // the position moves at the next tick
    // The refused jump leaves nothing pending, and after two ticks its row is still 0; it reaches
    // the expected row 1 only at the boundary below.
    if (c.order != 0) {
      EXPECT_EQ(f.m().CurrentOrder, c.order) << c.what;
      EXPECT_EQ(f.m().CurrentRow, c.row) << c.what;
      EXPECT_EQ(f.m().JumpPending, 1) << c.what;
    }
    f.Tick(5);  // the next row boundary plays the target row without adding 1
    EXPECT_EQ(f.m().CurrentOrder, c.order) << c.what;
    EXPECT_EQ(f.m().CurrentRow, c.row) << c.what;
  }
}

TEST(SequencerFlow, BreakToARowAbove63GoesToTheOrderAfterTheTarget) {
  // 0x99 reads as row 99, past the last row 63. The break itself aims at order 1, and the row that
  // does not exist moves it on to order 2, row 0.
  S3mSong s = OnePatternSong({{.row = 0, .channel = 0, .command = Fx('C'), .info = 0x99}});
  s.orders = {0, 0, 0, 0xFF};
  MusicFixture f(s);
  f.Tick(7);
  EXPECT_EQ(f.m().CurrentOrder, 2);
  EXPECT_EQ(f.m().CurrentRow, 0);
}

TEST(SequencerFlow, PatternLoopRepeatsItsRows) {
  // SB0 marks row 1 and SB2 repeats from there twice, so rows 1 to 3 are heard three times. The
  // mark is set on channel 0 and the loop ends on channel 2, which works only because the song
  // keeps one marker for all channels.
  MusicFixture f(OnePatternSong({{.row = 1, .channel = 0, .command = Fx('S'), .info = 0xB0},
                                 {.row = 3, .channel = 2, .command = Fx('S'), .info = 0xB2}},
                                1));
  EXPECT_EQ(RowsPlayed(f, 12), (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5}));
  EXPECT_EQ(f.m().LoopMarker, 0);
}

TEST(SequencerFlow, PatternDelayRepeatsTheRowLengthWithoutReplayingIt) {
  MusicFixture f(OnePatternSong(
      {{.row = 1, .channel = 0, .note = C4, .instrument = 1, .command = Fx('S'), .info = 0xE2}},
      2));
  PortLog log(f.t.machine);
  const std::vector<int> rows = Trace(f, 10, [](MusicFixture& g) { return g.m().CurrentRow; });
  // SE2 adds two further row lengths to the row's own: 2 ticks * 3 is 6 ticks on row 1.
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1, 2, 2}));
  int starts = 0;
  // Starting a voice writes the frequency register 0x01, so one such write for voice 0 shows that
  // the note was not struck again in the repeats.
  for (const auto& w : log.WritesOf(0x01)) starts += w.voice == 0;
  EXPECT_EQ(starts, 1);
}

TEST(SequencerFlow, SkipMarkersAreSkippedWhereverTheOrderAdvances) {
  S3mSong s = OnePatternSong({{.row = 0, .channel = 0, .command = Fx('C'), .info = 0}});
  // Gives the song a pattern 1, which the order after the two markers refers to.
  s.patterns.push_back({});
  s.orders = {0xFE, 0, 0xFE, 0xFE, 1, 0xFF};
  MusicFixture f(s);
  f.Tick();
  // The marker at index 0 is passed before the first row is played.
  EXPECT_EQ(f.m().CurrentOrder, 1);
  f.Tick();
  EXPECT_EQ(f.m().CurrentOrder, 4);  // the break's order + 1 skips both markers
  S3mSong natural = OnePatternSong({}, 1);
  natural.orders = {0, 0xFE, 0, 0xFF};
  MusicFixture g(natural);
  // At speed 1 the 64 rows of order 0 take 64 ticks, and tick 65 has to pass the marker at index 1
  // to begin order 2.
  g.Tick(65);
  EXPECT_EQ(g.m().CurrentOrder, 2);
  EXPECT_EQ(g.m().CurrentRow, 0);
}

TEST(SequencerFlow, SongEndsOnTheFirstTickOfRow63OfTheLastOrder) {
  for (uint8_t speed : {uint8_t{1}, uint8_t{6}}) {
    S3mSong s = OnePatternSong({}, speed);
    s.orders = {0, 0, 0xFF};
    MusicFixture f(s);
    // 64 rows of order 0 and 63 rows of order 1 come first, then one tick to begin row 63: 128
    // ticks at speed 1 and 763 at speed 6. The end is flagged as that row begins, not when it is
    // over.
    const int ticks_to_row63 = (64 + 63) * speed + 1;
    f.Tick(ticks_to_row63 - 1);
    EXPECT_EQ(f.m().SongEnded, 0) << int{speed};
    f.Tick();
    EXPECT_EQ(f.m().SongEnded, 1) << int{speed};
    EXPECT_EQ(f.m().CurrentOrder, 1);
    EXPECT_EQ(f.m().CurrentRow, 63);
  }
}

TEST(SequencerFlow, SpeedZeroStopsRowsAndTicks) {
  MusicFixture f(OnePatternSong({{.row = 0, .channel = 0, .command = Fx('A'), .info = 0}}));
  f.Tick(50);
  EXPECT_EQ(f.m().CurrentRow, 0);
  // The row that sets speed 0 is still processed; after it neither the row nor its tick count
  // moves, however many ticks follow.
  EXPECT_EQ(f.m().RowTick, 1);
}

TEST(SequencerEffects, TempoAndSpeedEffects) {
  MusicFixture f(OnePatternSong({{.row = 0, .channel = 0, .command = Fx('T'), .info = 129},
                                 {.row = 0, .channel = 1, .command = Fx('A'), .info = 3},
                                 {.row = 1, .channel = 0, .command = Fx('T'), .info = 20}}));
  f.Tick();
  EXPECT_EQ(f.m().Tempo, 129);
  // Half the tempo is added before the division, which rounds to the nearest: 10064 / 129 is 78.
  EXPECT_EQ(f.m().TickInterval, 78);  // (129 / 2 + 10000) / 129
  EXPECT_EQ(f.m().Speed, 3);
  // The new speed 3 already holds for the row that set it, so the third of these ticks begins row
  // 1.
  f.Tick(3);
  EXPECT_EQ(f.m().Speed, 20);  // 32 or less sets the speed
  EXPECT_EQ(f.m().Tempo, 129);
}

TEST(SequencerEffects, ArpeggioCyclesThroughItsThreeNotes) {
  MusicFixture f(OnePatternSong({{.row = 0,
                                  .channel = 0,
                                  .note = Note(4, 10),
                                  .instrument = 1,
                                  .command = Fx('J'),
                                  .info = 0x37}}));
  // A#4 + 0, + 3 (C#5: carries into the octave), + 7 (F5).
  const std::vector<int> periods = Trace(f, 6, [](MusicFixture& g) { return g.ch(0).Period; });
  // Ticks 1, 2 and 3 play the base note, the high nibble and the low nibble, then the cycle
  // repeats. 10 + 3 semitones is 13, which becomes semitone 1 of octave 5.
  EXPECT_EQ(periods, (std::vector<int>{960, 808, 640, 960, 808, 640}));
  // The channel's Note keeps the arpeggio note last played, F5 after the sixth tick, and not the
  // note of the row.
  EXPECT_EQ(f.ch(0).Note, Note(5, 5));
}

TEST(SequencerEffects, RetriggerChangesTheVolumeEveryXTicks) {
  MusicFixture f(OnePatternSong({{.row = 0,
                                  .channel = 0,
                                  .note = C4,
                                  .instrument = 1,
                                  .volume = 64,
                                  .command = Fx('Q'),
                                  .info = 0x23}}));
  // The low nibble 3 is the interval in ticks and the high nibble 2 selects a change of minus 2,
  // so ticks 3 and 6 lower the volume.
  EXPECT_EQ(Trace(f, 6, [](MusicFixture& g) { return g.ch(0).Volume; }),
            (std::vector<int>{64, 64, 62, 62, 62, 60}));
}

TEST(SequencerEffects, PanEffects) {
  struct Case {
    uint8_t command, info, pan;
  };
  // X spreads 0 to 0x80 over the pans 0 to 15, with 0x40 at 8 and 0x7F already at 15. 0xA4 gives
  // 7, and the out-of-range 0x90 still ends within the 16 positions. S8x takes its low nibble as
  // it is: 0x8C is 12.
  const Case cases[] = {{Fx('X'), 0x00, 0}, {Fx('X'), 0x40, 8},  {Fx('X'), 0x80, 15},
                        {Fx('X'), 0xA4, 7}, {Fx('X'), 0x7F, 15}, {Fx('X'), 0x90, 3},
                        {Fx('S'), 0x8C, 12}};
  for (const Case& c : cases) {
    MusicFixture f(
        OnePatternSong({{.row = 0, .channel = 0, .command = c.command, .info = c.info}}));
    f.Tick();
    EXPECT_EQ(f.ch(0).Pan, c.pan) << std::hex << int{c.info};
    // No note is on the row, so the pan has to reach the card by itself.
    EXPECT_EQ(f.voice(0).pan, c.pan) << std::hex << int{c.info};
  }
}

// H (vibrato) and V (global volume) are carried in the image but do nothing:
// a held note under them sends the card exactly what it gets without them.
TEST(SequencerEffects, VibratoAndGlobalVolumeAreAcceptedWithoutEffect) {
  const auto card_writes = [](uint8_t command, uint8_t info) {
    MusicFixture f(OnePatternSong({{.row = 0, .channel = 0, .note = C4, .instrument = 1},
                                   {.row = 1, .channel = 0, .command = command, .info = info}}));
    PortLog log(f.t.machine);
    // Three rows at speed 6: the note, the row with the effect and an empty row after it, where a
    // late influence would show.
    f.Tick(18);
    std::vector<std::pair<int, int>> writes;
    for (const testing::RegisterWrite& w : log.Writes()) writes.emplace_back(w.reg, w.value);
    return writes;
  };
  const auto plain = card_writes(0, 0);
  // Two empty lists would compare equal, so the plain run has to have written something first.
  ASSERT_FALSE(plain.empty());
  for (const char letter : {'H', 'V'}) EXPECT_EQ(card_writes(Fx(letter), 0x48), plain) << letter;
}

TEST(SequencerSafety, ArpeggioWithoutAnInstrumentDoesNotFault) {
  MusicFixture f(OnePatternSong({{.row = 0, .channel = 5, .command = Fx('J'), .info = 0x47}}));
  f.Tick(8);
  // A channel that never had an instrument behaves as one with a C2 of 0, so the division is
  // replaced by 0x7FFF.
  EXPECT_EQ(f.ch(5).Period, 0x7FFF);
  EXPECT_EQ(f.voice(5).frequency, 332528 / 0x7FFF);
}

TEST(SequencerSafety, MissingPatternsAndChannelsReadAsEmpty) {
  S3mSong s = OnePatternSong({{.row = 0, .channel = 0, .note = C4, .instrument = 1}}, 1);
  s.orders = {0, 7, 0, 0xFF};  // pattern 7 does not exist
  // 0xFF marks an S3M channel as unused. Only channels 0 and 1 are left on, which is why no voice
  // from 2 up may be written below.
  s.channels.fill(0xFF);
  s.channels[0] = 0;
  s.channels[1] = 8;
  MusicFixture f(s);
  f.Tick(64);
  // The log begins after order 0, whose note would otherwise be counted.
  PortLog log(f.t.machine);
  f.Tick(64);
  EXPECT_TRUE(log.WritesOf(0x01).empty());  // order 1 plays nothing
  f.Tick();
  EXPECT_EQ(f.m().CurrentOrder, 2);
  EXPECT_EQ(log.WritesOf(0x01).size(), 1u);
  for (const auto& w : log.Writes())
    EXPECT_LT(w.voice, 2) << "a voice beyond the module's channels";
}

TEST(SequencerSafety, RowAbove63FromASeekIsNotRead) {
  S3mSong s = OnePatternSong({}, 6);
  s.orders = {0, 0, 0xFF};
  MusicFixture f(s);
  // The seek accepts a row outside the pattern. It lasts one row length without being read as
  // data, and the next boundary moves to row 0 of the following order.
  SetSongPosition(f.intro(), 0, 200);
  f.Tick();
  EXPECT_EQ(f.m().CurrentRow, 200);
  f.Tick(6);
  EXPECT_EQ(f.m().CurrentOrder, 1);
  EXPECT_EQ(f.m().CurrentRow, 0);
}

}  // namespace
}  // namespace q2
