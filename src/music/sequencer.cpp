/*
 * Plays the song: SongTick moves through orders and rows, and on a row's first tick runs RowNotes
 * and then RowEffects before TickEffects carries the running effects on. All state lives in
 * MusicState and its channels, and a channel's number is also its voice number on the card. The
 * order of the two row passes matters, since RowNotes still sees the effect of the row before and
 * RowEffects replaces it. Jumps are left in NextOrder and NextRow, which the following SongTick
 * takes over.
 */
#include "music/sequencer.h"

#include <algorithm>
#include <array>

#include "music/gus_driver.h"
#include "music/gus_tables.h"
#include "music/module_loader.h"
#include "state/guarded_divide.h"

namespace q2 {
namespace {

// Twelve semitones of one octave, falling as the pitch rises. The last four entries repeat the
// first so that any 4-bit index stays inside the table.
constexpr std::array<uint16_t, 16> kPeriodTable = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140,
                                                   1076, 1016, 960,  907,  1712, 1712, 1712, 1712};
constexpr uint32_t kNeutralC2 = 8363;
constexpr uint8_t kFadeInLevel = 0x4E;  // every new note ramps up from here
constexpr uint8_t kCutLevel = 0x40;
constexpr uint8_t kRampRate = 63;  // every frame, step 63

using enum Effect;

// The channel's effect as the switches below take it.
Effect EffectOf(const ChannelState& ch) {
  return q2::EffectOf(ch.Effect);
}
void SetEffect(ChannelState& ch, Effect e) {
  ch.Effect = CodeOf(e);
}

// The cell of the current row for channel c. An order at or beyond the song's
// length, a pattern without a table entry, a row above 63 or a channel the
// module lacks reads as an empty cell.
PatternCell CellAt(const MusicState& m, int c) {
  if (m.CurrentOrder >= m.SongLength || m.CurrentRow >= kRowsPerPattern || c >= m.ChannelCount)
    return {};
  const uint8_t pattern = m.OrderTable[m.CurrentOrder];
  if (pattern >= kPatternSlots || !m.PatternTable[pattern]) return {};
  return ReadCell(m.PatternTable[pattern] + (m.CurrentRow * m.ChannelCount + c) * kCellBytes);
}

InstrumentView Instrument(const MusicState& m, uint8_t i) {
  // A number outside the table falls back to slot 0, so the view always refers to an existing
  // record.
  return {m.InstrumentTable[i < kInstrumentSlots ? i : 0].data()};
}

// The high nibble of a note is its octave and the low nibble its semitone. Each octave halves the
// period: 0x40 gives 1712 * 16 = 27392, shifted right by 4, which is 1712 again.
uint16_t BasePeriod(uint8_t note) {
  const uint16_t scaled = static_cast<uint16_t>(kPeriodTable[note & 0x0F] * 16);
  return static_cast<uint16_t>(scaled >> (note >> 4));
}

uint8_t Nibble(uint8_t p) {
  return p & 0x0F;
}
uint8_t HighNibble(uint8_t p) {
  return p >> 4;
}
int Limit(int v, int lo, int hi) {
  return std::clamp(v, lo, hi);
}
// Takes an int so that a slide below zero or past 16 bits is limited before it is narrowed.
uint16_t LimitPeriod(int p) {
  return static_cast<uint16_t>(Limit(p, kMinPeriod, kMaxPeriod));
}

// Changing Period alone is not heard; this has to follow to pass the new pitch to the voice.
void SetFrequency(Player player, int c) {
  SetVoiceFrequency(player, static_cast<uint8_t>(c),
                    FrequencyValue(player, player.music.Channels[c].Period));
}

// Volume (0..64, with its card level) from a row; ramps when the level changed.
void SetVolumeFromRow(Player player, int c, int volume) {
  ChannelState& ch = player.music.Channels[c];
  ch.Volume = static_cast<int16_t>(std::min(volume, 64));
  const uint16_t old = ch.Level;
  ch.Level = kVolumeTable[ch.Volume];
  // Unlike SetChannelVolume, leaves the voice alone when the level is unchanged. The ramp takes
  // the high bytes of the 16-bit levels.
  if (ch.Level != old)
    RampVolume(player, static_cast<uint8_t>(c), old >> 8, ch.Level >> 8, kRampRate);
}

// Starts the sample at level 0 and then ramps up to the channel's Level, which the caller must
// therefore have set beforehand.
void StartNote(Player player, int c, uint8_t i, uint32_t offset, uint16_t frequency) {
  MusicState& m = player.music;
  const InstrumentView ins = Instrument(m, i);
  const uint32_t address = m.SampleAddressTable[i < kInstrumentSlots ? i : 0];
  const uint32_t length = static_cast<uint32_t>(std::max(ins.Length(), 0));
  // The voice's end address is the last byte played, while LoopEnd is one past it, hence the
  // subtraction.
  if (ins.Loops()) {
    StartVoice(player, static_cast<uint8_t>(c), 8, address + offset, address + ins.LoopStart(),
               address + ins.LoopEnd() - 1, frequency, 0);
  } else {
    StartVoice(player, static_cast<uint8_t>(c), 0, address + offset, address + offset,
               address + length - 1, frequency, 0);
  }
  RampVolume(player, static_cast<uint8_t>(c), kFadeInLevel, m.Channels[c].Level >> 8, kRampRate);
}

// Works out note, pitch and volume in locals, stores them together, and then either starts the
// sample or lets the sounding one run on with a new volume.
void RowNotesChannel(Player player, int c) {
  MusicState& m = player.music;
  ChannelState& ch = m.Channels[c];
  const PatternCell cell = CellAt(m, c);
  // This is still the effect of the previous row. An arpeggio may have stopped on a raised step,
  // so the base note's pitch is put back first.
  if (EffectOf(ch) == kArpeggio) {
    ch.Note = ch.BaseNote;
    ch.Period = ArpeggioPeriod(static_cast<uint8_t>(ch.BaseNote),
                               Instrument(m, ch.Instrument).C2Frequency());
    SetFrequency(player, c);
  }
  // The cut is only marked here; RowEffectsChannel stops the voice. The next row without a cut
  // restores the note, so the stop is not repeated.
  if (cell.note == kNoteCut) {
    ch.Note = kNoteCut;
  } else if (ch.Note == kNoteCut) {
    ch.Note = ch.BaseNote;
  }
  const bool has_note = cell.note < kNoteCut;
  if (!has_note && cell.instrument == 0) return;

  int volume = ch.Volume;
  uint16_t note = ch.Note;
  uint16_t period = ch.Period;
  uint16_t frequency = FrequencyValue(player, ch.Period);
  const uint8_t i = cell.instrument != 0 ? cell.instrument : ch.Instrument;
  // True when the sounding sample may continue. Naming the current instrument without a note
  // renews its volume but does not restart it.
  bool keep = cell.instrument != 0 && cell.instrument == ch.Instrument;
  const InstrumentView ins = Instrument(m, i);
  // A slide to a note sets just the target and leaves the present pitch, from which TonePortaStep
  // moves.
  if (cell.effect == kTonePorta || cell.effect == kTonePortaSlide) {
    keep = true;
    if (has_note) {
      note = cell.note;
      ch.TargetPeriod = NoteStartPeriod(player, cell.note, ins.C2Frequency());
    }
  } else if (has_note) {
    note = cell.note;
    period = NoteStartPeriod(player, cell.note, ins.C2Frequency());
    ch.TargetPeriod = period;
    frequency = FrequencyValue(player, period);
    keep = false;
  }
  // Volume sources are applied from weakest to strongest: the instrument's default, then the
  // cell's volume column, then a set-volume effect.
  if (cell.instrument != 0) {
    volume = std::min<int>(ins.DefaultVolume(), 64);
    // A different instrument restarts the sample even during a slide to a note, still at the old
    // pitch.
    if (cell.instrument != ch.Instrument) keep = false;
  }
  uint32_t offset = ins.Length() > 0 ? 2 : 0;
  if (cell.volume != kNoVolume) volume = std::min<int>(cell.volume, 64);
  bool delayed = false;
  // Parameter 0 repeats the last offset; 0x12 starts 0x1200 = 4608 bytes in. The effect is stored
  // here because SkipRowEffects makes RowEffectsChannel return before it would do so.
  if (cell.effect == kSampleOffset) {
    const uint8_t p = cell.param != 0 ? cell.param : ch.OffsetMemory;
    ch.OffsetMemory = p;
    offset = p * 256u;
    ch.SkipRowEffects = 1;
    SetEffect(ch, kSampleOffset);
    ch.Param = p;
  }
  if (cell.effect == kSetVolume) {
    volume = std::min<int>(cell.param, 64);
    SetEffect(ch, kSetVolume);
    ch.Param = static_cast<uint8_t>(volume);
    ch.SkipRowEffects = 1;
  }
  if (cell.effect == kExtended) {
    const ExtendedEffect sub = ExtendedOf(cell.param);
    if (cell.param == ExtendedParam(ExtendedEffect::kNoteCut, 0)) {
      keep = true;
      StopVoice(player, static_cast<uint8_t>(c));
    }
    // The new values are stored as usual, but starting the voice is left to DelayedNoteStart on a
    // later tick.
    if (sub == ExtendedEffect::kNoteDelay && Nibble(cell.param) > 0) delayed = true;
    if (cell.param == ExtendedParam(ExtendedEffect::kNoteDelay, 0)) keep = false;
  }

  // Stored before the voice is touched: StartNote reads the level from the channel, and a delayed
  // note later reads all of these.
  ch.Volume = static_cast<int16_t>(volume);
  ch.Note = ch.BaseNote = note;
  ch.Instrument = i;
  ch.Period = period;
  const uint16_t old_level = ch.Level;
  ch.Level = kVolumeTable[volume];
  // Keeps the start within the sample when the offset is larger than the sample is long.
  offset = std::min<uint32_t>(offset, static_cast<uint32_t>(std::max(ins.Length(), 0)));
  if (delayed) return;
  if (!keep) {
    StartNote(player, c, i, offset, frequency);
  } else {
    RampVolume(player, static_cast<uint8_t>(c), old_level >> 8, ch.Level >> 8, kRampRate);
  }
}

// Volume slide parameter of codes 6 and 10: memory, then the per-tick delta.
uint8_t SetUpVolumeSlide(ChannelState& ch, uint8_t p) {
  if (p == 0) p = ch.VolumeSlideMemory;
  // The low nibble wins: 0x34 slides down by 4 and is remembered as 0x04, while 0x30 slides up by
  // 3.
  if (Nibble(p) > 0) {
    ch.SlideDelta = static_cast<int8_t>(-Nibble(p));
    p = Nibble(p);
  } else {
    ch.SlideDelta = static_cast<int8_t>(HighNibble(p));
  }
  ch.VolumeSlideMemory = p;
  ch.Param = p;
  return p;
}

// With SB0 on row 8 and SB2 on row 12, the first two arrivals at row 12 lower the count from 2 to
// 0 and jump back; the third finds 0 and goes on, so the rows play three times.
void PatternLoop(MusicState& m, uint8_t x) {
  if (x == 0) {
    m.LoopRow = m.CurrentRow;
    return;
  }
  // A marker of zero means no loop is running. Once it is set, later arrivals do not reload the
  // count.
  if (m.LoopMarker == 0) {
    m.LoopCount = x;
    m.LoopMarker = m.CurrentRow;
  }
  if (m.LoopCount == 0) {
    m.LoopMarker = m.LoopRow = 0;
  } else {
    --m.LoopCount;
    m.NextRow = static_cast<uint8_t>(m.LoopRow);
    // Tells SongTick that NextRow is already the row to play, so that it does not add one.
    m.JumpPending = 1;
  }
}

// Fine slides, pan and fine volume act once, here. TickEffect picks up only the note cut and the
// note delay from this group.
void ExtendedRowSetup(Player player, int c) {
  MusicState& m = player.music;
  ChannelState& ch = m.Channels[c];
  const uint8_t x = Nibble(ch.Param);
  switch (ExtendedOf(ch.Param)) {
    case ExtendedEffect::kFinePortaUp:
      ch.Period = LimitPeriod(ch.Period - 4 * x);
      SetFrequency(player, c);
      break;
    case ExtendedEffect::kFinePortaDown:
      ch.Period = LimitPeriod(ch.Period + 4 * x);
      SetFrequency(player, c);
      break;
    case ExtendedEffect::kPatternLoop:
      PatternLoop(m, x);
      break;
    case ExtendedEffect::kPan:
      ch.Pan = x;
      SetVoicePan(player, static_cast<uint8_t>(c), ch.Pan);
      break;
    case ExtendedEffect::kFineVolumeUp:
      SetChannelVolume(player, c, std::min(ch.Volume + x, 64));
      break;
    case ExtendedEffect::kFineVolumeDown:
      SetChannelVolume(player, c, std::max(ch.Volume - x, 0));
      break;
    case ExtendedEffect::kNoteDelay:
      if (x > 0) {
        // One more than asked, because TickEffects already counts on the row's first tick. SD2
        // stores 3, which runs out on the third tick, two ticks after the row began.
        ch.TickDelay = static_cast<uint8_t>(x + 1);
      } else {
        // RowNotesChannel has already started a note with delay 0, so nothing is left for the
        // ticks.
        SetEffect(ch, kNone);
      }
      break;
    case ExtendedEffect::kPatternDelay:
      m.PatternDelay = x;
      break;
    default:
      break;
  }
}

// Codes 17 and 18: fine (y = F) and extra fine (y = E) slides act now.
void SlideRowSetup(Player player, int c, int direction) {
  ChannelState& ch = player.music.Channels[c];
  uint8_t p = ch.Param;
  if (p == 0) {
    p = ch.PitchSlideMemory;
  } else {
    ch.PitchSlideMemory = p;
  }
  ch.Param = p;
  const uint8_t x = Nibble(p);
  // Fine steps are 4 period units and extra fine steps 1: F3 moves by 12 and E3 by 3.
  if (HighNibble(p) == 0xF) {
    ch.Period = LimitPeriod(ch.Period + direction * 4 * x);
    SetFrequency(player, c);
    // The code is exchanged for one that TickEffect does nothing with, so the fine step is not
    // repeated on the ticks.
    SetEffect(ch, kExtended);
    ch.Param = ExtendedParam(
        direction > 0 ? ExtendedEffect::kFinePortaDown : ExtendedEffect::kFinePortaUp, x);
  } else if (HighNibble(p) == 0xE) {
    ch.Period = LimitPeriod(ch.Period + direction * x);
    SetFrequency(player, c);
    SetEffect(ch, direction > 0 ? kExtraFineDown : kExtraFineUp);
    ch.Param = x;
  } else {
    // An ordinary slide takes the plain portamento code, which TickEffect moves on tick by tick.
    SetEffect(ch, direction > 0 ? kPortaDown : kPortaUp);
  }
  ch.TickDelay = 2;
}

// Prepares the row's effect: fills parameter 0 from memory where the effect has one, acts at once
// where it must, and sets how long the ticks wait.
void RowSetup(Player player, int c) {
  MusicState& m = player.music;
  ChannelState& ch = m.Channels[c];
  const uint8_t p = ch.Param, x = Nibble(p), y = HighNibble(p);
  switch (EffectOf(ch)) {
    case kArpeggio:
      // Parameter 0x37 gives steps of 3 and 7 semitones above the base note.
      ch.ArpUp1 = y;
      ch.ArpUp2 = x;
      ch.ArpStep = 0;
      ch.BaseNote = ch.Note;
      break;
    case kPortaUp:
      if (p == 0)
        ch.Param = ch.PortaUpMemory;
      else
        ch.PortaUpMemory = p;
      // A delay of 2 skips the row's first tick; from the second on the slide moves on every tick.
      ch.TickDelay = 2;
      break;
    case kPortaDown:
      if (p == 0)
        ch.Param = ch.PitchSlideMemory;
      else
        ch.PitchSlideMemory = p;
      ch.TickDelay = 2;
      break;
    case kTonePorta:
      if (p > 0)
        ch.PortaSpeed = p;
      else
        ch.Param = static_cast<uint8_t>(ch.PortaSpeed);
      // With the target already reached there is nothing to slide, so the ticks are spared.
      if (ch.Period == ch.TargetPeriod)
        SetEffect(ch, kNone);
      else
        ch.TickDelay = 2;
      break;
    case kTonePortaSlide: {
      uint8_t q = p != 0 ? p : ch.VolumeSlideMemory;
      if (Nibble(q) > 0) q = Nibble(q);
      ch.VolumeSlideMemory = q;
      ch.Param = q;
      break;
    }
    case kVibratoSlide:
      SetUpVolumeSlide(ch, p);
      break;
    case kPan:
      // Values below 0x80 scale to 0 to 15, for example 0x40 to 8. 0x80 is the far end, 0xA4
      // becomes the starting position 7, and other values leave the pan as it is.
      if (p == 0x80 || p == 0xA4 || p < 0x80) {
        ch.Pan = p == 0x80 ? 15 : p == 0xA4 ? 7 : p / 8;
        SetVoicePan(player, static_cast<uint8_t>(c), ch.Pan);
      }
      break;
    case kSampleOffset:
      // Reached when the cell has neither note nor instrument, since otherwise RowNotesChannel has
      // dealt with the offset; it just updates the memory.
      if (p == 0) ch.Param = ch.OffsetMemory;
      ch.OffsetMemory = ch.Param;
      break;
    case kVolumeSlide:
      SetUpVolumeSlide(ch, p);
      ch.TickDelay = 2;
      break;
    case kPositionJump:
      // An order outside the song is ignored. The row is reset only if no earlier channel asked
      // for a jump, so a pattern break in a lower channel keeps its row.
      if (p < m.SongLength) {
        m.NextOrder = p;
        if (!m.JumpPending) m.NextRow = 0;
        m.JumpPending = 1;
      }
      break;
    case kSetVolume:
      SetVolumeFromRow(player, c, p);
      break;
    case kPatternBreak:
      m.NextOrder = static_cast<uint8_t>(m.CurrentOrder + 1);
      // The parameter is read as two decimal digits: 0x25 means row 25.
      m.NextRow = static_cast<uint8_t>(10 * y + x);
      m.JumpPending = 1;
      break;
    case kExtended:
      ExtendedRowSetup(player, c);
      break;
    case kTempo:
      // Values up to 32 set the speed in ticks per row, larger ones the tempo, which also keeps
      // zero out of the division below.
      if (p <= 32) {
        m.Speed = p;
        m.SpeedReload = p;
      } else {
        m.Tempo = p;
        // Half the divisor is added so that the quotient rounds to the nearest: 125 gives 10062 /
        // 125 = 80, and 150 gives 10075 / 150 = 67.
        m.TickInterval = Divide32By16(player.pc, p / 2 + 10000u, p).quotient;
      }
      break;
    case kSpeed:
      m.Speed = p;
      m.SpeedReload = p;
      break;
    case kPortaDownS3m:
      SlideRowSetup(player, c, +1);
      break;
    case kPortaUpS3m:
      SlideRowSetup(player, c, -1);
      break;
    case kVolumeSlideS3m: {
      const uint8_t q = p != 0 ? p : ch.VolumeSlideMemory;
      const uint8_t qx = Nibble(q), qy = HighNibble(q);
      ch.Param = q;
      // F in the high nibble with a low one above zero is a fine step down, F in the low nibble a
      // fine step up. Both act once, as TickEffect ignores this code; F0 and 0F are ordinary
      // slides.
      if (qy == 0xF && qx > 0) {
        SetChannelVolume(player, c, std::max(ch.Volume - qx, 0));
        ch.VolumeSlideMemory = q;
      } else if (qx == 0xF && qy > 0) {
        SetChannelVolume(player, c, std::min(ch.Volume + qy, 64));
        ch.VolumeSlideMemory = q;
      } else {
        SetUpVolumeSlide(ch, q);
        SetEffect(ch, kVolumeSlide);
      }
      ch.TickDelay = 2;
      break;
    }
    case kRetrigger:
      // Loaded only when no count is running, so consecutive retrigger rows keep their rhythm
      // across the row boundary.
      if (x > 0 && ch.RetrigCount == 0) ch.RetrigCount = x;
      break;
    default:
      break;
  }
}

void RowEffectsChannel(Player player, int c) {
  ChannelState& ch = player.music.Channels[c];
  const PatternCell cell = CellAt(player.music, c);
  if (ch.Note == kNoteCut) StopVoice(player, static_cast<uint8_t>(c));
  // RowNotesChannel has already stored this row's effect and parameter, so they must not be set up
  // again.
  if (ch.SkipRowEffects) {
    ch.SkipRowEffects = 0;
    return;
  }
  // Looks at the previous row's effect, so it has to come before the new one is stored.
  if (EffectOf(ch) != kRetrigger) ch.RetrigCount = 0;
  ch.TickDelay = 0;
  SetEffect(ch, cell.effect);
  ch.Param = cell.param;
  // A set-volume effect outranks the volume column and is applied in RowSetup.
  if (cell.volume != kNoVolume && EffectOf(ch) != kSetVolume)
    SetVolumeFromRow(player, c, cell.volume);
  RowSetup(player, c);
}

// Moves towards the target without passing it: from 1000 to 1010 at speed 4 the step would be 16,
// and the period stops at 1010.
void TonePortaStep(Player player, int c) {
  ChannelState& ch = player.music.Channels[c];
  const int step = 4 * ch.PortaSpeed;
  int period = ch.Period;
  if (period < ch.TargetPeriod) {
    period = std::min(period + step, int{ch.TargetPeriod});
  } else if (period > ch.TargetPeriod) {
    period = std::max(period - step, int{ch.TargetPeriod});
  }
  ch.Period = LimitPeriod(period);
  SetFrequency(player, c);
}

// Most values of y add a fixed step, such as 3 for -4; 7 halves the volume and 15 doubles it. The
// result stays within 0 to 64.
int RetriggerVolume(int volume, uint8_t y) {
  static constexpr int kSteps[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
  if (y == 7) return volume / 2;
  if (y == 15) return std::min(volume * 2, 64);
  return Limit(volume + kSteps[y], 0, 64);
}

void DelayedNoteStart(Player player, int c) {
  MusicState& m = player.music;
  ChannelState& ch = m.Channels[c];
  // The effect stays a note delay, so this long wait is what stops the note from starting again on
  // the following ticks; the next row's setup clears it.
  ch.TickDelay = 0xFF;
  ch.Level = kVolumeTable[Limit(ch.Volume, 0, 64)];
  SetVoicePan(player, static_cast<uint8_t>(c), ch.Pan);
  const InstrumentView ins = Instrument(m, ch.Instrument);
  const uint32_t address =
      m.SampleAddressTable[ch.Instrument < kInstrumentSlots ? ch.Instrument : 0];
  const uint16_t frequency = FrequencyValue(player, ch.Period);
  if (ins.Loops()) {
    StartVoice(player, static_cast<uint8_t>(c), 8, address + 2, address + ins.LoopStart(),
               address + ins.LoopEnd() - 1, frequency, ch.Level);
  } else {
    StartVoice(player, static_cast<uint8_t>(c), 0, address + 2, address,
               address + static_cast<uint32_t>(ins.Length()) + 1, frequency, ch.Level);
  }
}

void TickEffect(Player player, int c) {
  MusicState& m = player.music;
  ChannelState& ch = m.Channels[c];
  const uint8_t x = Nibble(ch.Param), y = HighNibble(ch.Param);
  switch (EffectOf(ch)) {
    case kArpeggio: {
      const uint8_t k = ch.ArpStep % 3;
      const int add = k == 0 ? 0 : k == 1 ? ch.ArpUp1 : ch.ArpUp2;
      // Semitones past the twelfth carry into the octave: base 0x4A plus 7 is 17, which gives note
      // 0x55.
      const int semitone = (ch.BaseNote & 0x0F) + add;
      const int octave = ((ch.BaseNote >> 4) & 0x0F) + semitone / 12;
      const uint8_t note = static_cast<uint8_t>((octave << 4) | (semitone % 12));
      ch.Period = ArpeggioPeriod(note, Instrument(m, ch.Instrument).C2Frequency());
      SetFrequency(player, c);
      ++ch.ArpStep;
      ch.Note = note;
      break;
    }
    case kPortaUp:
      ch.Period = LimitPeriod(ch.Period - 4 * ch.Param);
      SetFrequency(player, c);
      break;
    case kPortaDown:
      ch.Period = LimitPeriod(ch.Period + 4 * ch.Param);
      SetFrequency(player, c);
      break;
    case kTonePorta:
      TonePortaStep(player, c);
      break;
    case kTonePortaSlide:
      // A low nibble above zero slides down and takes precedence; otherwise the high nibble slides
      // up.
      SetChannelVolume(player, c, x > 0 ? std::max(ch.Volume - x, 0) : std::min(ch.Volume + y, 64));
      TonePortaStep(player, c);
      break;
    case kVolumeSlide:
      SetChannelVolume(player, c, Limit(ch.Volume + ch.SlideDelta, 0, 64));
      break;
    case kExtended:
      // The parameter itself counts down: SC2 goes to 1, then 0, and the cut comes on the row's
      // third tick.
      if (ExtendedOf(ch.Param) == ExtendedEffect::kNoteCut) {
        if (x > 0) {
          ch.Param = ExtendedParam(ExtendedEffect::kNoteCut, static_cast<uint8_t>(x - 1));
        } else {
          RampVolume(player, static_cast<uint8_t>(c), ch.Level >> 8, kCutLevel, kRampRate);
          // Matches the silence after the ramp, so the next volume change starts from there;
          // clearing the effect makes the cut happen once.
          ch.Level = 0;
          SetEffect(ch, kNone);
        }
      } else if (ExtendedOf(ch.Param) == ExtendedEffect::kNoteDelay) {
        DelayedNoteStart(player, c);
      }
      break;
    case kRetrigger:
      if (--ch.RetrigCount == 0) {
        SetChannelVolume(player, c, RetriggerVolume(ch.Volume, y));
        // The same control values as in StartNote: 8 for a looping sample, 0 for one that plays
        // through.
        SetVoiceControl(player, static_cast<uint8_t>(c),
                        Instrument(m, ch.Instrument).Loops() ? 8 : 0);
        ch.RetrigCount = x;
      }
      break;
    default:
      break;
  }
}

// Skips skip markers; an 8-bit index visits each entry once at most.
uint8_t SkipMarkers(const MusicState& m, uint8_t order) {
  for (int n = 0; n < 256 && m.OrderTable[order] == kOrderSkip; ++n) ++order;
  return order;
}

}  // namespace

// Scales the period by the instrument's own rate. At 8363 it stays as it is; at 16726 note 0x40
// gets 856 instead of 1712. The product of a 16-bit period and 8363 fits in 32 bits.
uint16_t NoteStartPeriod(Player player, uint8_t note, uint32_t c2_frequency) {
  const uint32_t product = uint32_t{BasePeriod(note)} * kNeutralC2;
  const uint16_t q = Divide32By16(player.pc, product, static_cast<uint16_t>(c2_frequency)).quotient;
  return LimitPeriod(q);
}

// The same scaling without the limits of NoteStartPeriod. A rate of zero gives a fixed long period
// instead of a division by zero.
uint16_t ArpeggioPeriod(uint8_t note, uint32_t c2_frequency) {
  if (c2_frequency == 0) return 0x7FFF;
  return static_cast<uint16_t>(uint32_t{BasePeriod(note)} * kNeutralC2 / c2_frequency);
}

// Pitch and period are inverse: halving the period doubles the value handed to the voice, up to
// rounding.
uint16_t FrequencyValue(Player player, uint16_t period) {
  return Divide32By16(player.pc, player.music.FrequencyConstant, period).quotient;
}

void InitChannel(MusicState& m, int c) {
  ChannelState& ch = m.Channels[c];
  ch = {};
  // Note 0x40 and period 1712 belong together, as BasePeriod shows, so a channel that has not
  // played yet is consistent.
  ch.Note = ch.BaseNote = 0x40;
  ch.Period = ch.TargetPeriod = 1712;
  ch.Instrument = 0;
  ch.Pan = 7;
  SetEffect(ch, kNone);
}

void SetChannelVolume(Player player, int c, int volume) {
  ChannelState& ch = player.music.Channels[c];
  ch.Volume = static_cast<int16_t>(Limit(volume, 0, 64));
  const uint16_t level = kVolumeTable[ch.Volume];
  // Has to run before Level is overwritten, because the ramp starts from the old level.
  RampVolume(player, static_cast<uint8_t>(c), ch.Level >> 8, level >> 8, kRampRate);
  ch.Level = level;
}

void RowNotes(Player player) {
  // Goes through all the player's channels; those the module lacks read as empty cells.
  for (int c = 0; c < kPlayerChannels; ++c) RowNotesChannel(player, c);
}

void RowEffects(Player player) {
  MusicState& m = player.music;
  // Staying on this row is the default, so that only effects that jump or delay need to write
  // these fields. While a pattern delay runs, this function is not called and the count survives.
  m.NextOrder = m.CurrentOrder;
  m.NextRow = m.CurrentRow;
  m.JumpPending = 0;
  m.PatternDelay = 0;
  for (int c = 0; c < kPlayerChannels; ++c) RowEffectsChannel(player, c);
}

void TickEffects(Player player) {
  for (int c = 0; c < kPlayerChannels; ++c) {
    ChannelState& ch = player.music.Channels[c];
    if (EffectOf(ch) == kNone) continue;
    // The wait is lowered before the test, so a delay of 1 acts at once and 2 skips one tick. At
    // zero the effect runs on each tick.
    if (ch.TickDelay > 0 && --ch.TickDelay > 0) continue;
    TickEffect(player, c);
  }
}

// Advances the song by one tick. A speed of zero or less halts rows and effects alike. SongEnded
// is only raised here, not cleared.
void SongTick(Player player) {
  MusicState& m = player.music;
  if (m.CurrentOrder >= m.SongLength) {
    m.NextOrder = 0;
    m.SongEnded = 1;
  }
  // A jump may land on a skip marker, so the target is moved on before it becomes the current
  // order.
  m.NextOrder = SkipMarkers(m, m.NextOrder);
  m.CurrentOrder = m.NextOrder;
  m.CurrentRow = m.NextRow;
  // At speed 6 the row's ticks count 1 to 6, and the seventh call arrives here to begin the next
  // row.
  if (m.Speed > 0 && m.RowTick >= m.Speed) {
    m.Speed = static_cast<int16_t>(m.SpeedReload);
    m.RowTick = 0;
    // While a pattern delay is pending the row stays, so a delay of 2 makes it last three times as
    // long.
    if (m.PatternDelay == 0) {
      // After a jump the current row is already the target.
      if (!m.JumpPending) ++m.CurrentRow;
      if (m.CurrentRow > 63) {
        m.CurrentOrder = SkipMarkers(m, static_cast<uint8_t>(m.CurrentOrder + 1));
        m.CurrentRow = 0;
        if (m.CurrentOrder > m.SongLength - 1) {
          m.CurrentOrder = 0;
          m.SongEnded = 1;
        }
      }
    }
  }
  // The next call copies these back, so they must hold the present position unless RowEffects
  // changes them.
  m.NextOrder = m.CurrentOrder;
  m.NextRow = m.CurrentRow;
  if (m.Speed > 0) {
    // Only the row's first tick reads cells; during a pattern delay it uses up one count instead,
    // and the notes are not started again.
    if (++m.RowTick == 1) {
      if (m.PatternDelay != 0) {
        --m.PatternDelay;
      } else {
        RowNotes(player);
        RowEffects(player);
      }
    }
    TickEffects(player);
  }
  // Raised during the last row of the last order, before the wrap to the start, unless an effect
  // on that row leads to another order.
  if (m.NextOrder == m.CurrentOrder && m.CurrentRow == 63 &&
      m.CurrentOrder + 1 > m.SongLength - 1) {
    m.SongEnded = 1;
  }
}

}  // namespace q2
