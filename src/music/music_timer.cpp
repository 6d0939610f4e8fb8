/*
 * Runs the song from the timer interrupt and manages the player's life around it. InitPlayer
 * clears the state and remembers the previous timer handler, LoadModule must then succeed, and
 * StartMusic installs MusicTimerHandler and speeds up the timer. From there the handler advances
 * the song and passes some interrupts on to the old handler, until StopMusic puts the old vector
 * back. The main program and the handler meet in MusicState, so the order in which its fields and
 * the vector change matters.
 */
#include "music/music_timer.h"

#include <algorithm>

#include "music/gus_driver.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "state/guarded_divide.h"
#include "state/intro.h"

namespace q2 {
namespace {

constexpr uint8_t kTimerVector = 8;

// The divisor goes out low byte first: 1193 is 0x04A9, sent as 0xA9 and then 0x04.
void ProgramTimer(pc::Pc& pc, uint16_t divisor) {
  pc.Out8(pc::Pit::kModePort, kTimerMode);
  pc.Out8(pc::Pit::kChannel0Port, static_cast<uint8_t>(divisor));
  pc.Out8(pc::Pit::kChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

// Mode 2 keeps the stop bit, so the voice rests at card addresses 0 to 1, which InitPlayer fills
// with zeros.
void ParkVoice(Player player, uint8_t v) {
  SetVoiceRange(player, v, 2, 0, 0, 1);
}

}  // namespace

void MusicTimerHandler(void* context, pc::CpuFrame& frame) {
  Intro& intro = *static_cast<Intro*>(context);
  const Player player(intro);
  MusicState& m = player.music;
  player.pc.cpu.Charge(intro.costs.timer_interrupt);
  // Comes before SongTick, so finished ramps are settled before the tick can start new ones.
  SettleVolumes(player);
  ++m.TimerTickCount;
  if (!m.MusicPaused && !m.SongEnded) {
    // Counts in quarter interrupts. Tempo 125 gives an interval of 80, so a tick falls on every
    // 20th interrupt. A remainder is carried over: with an interval of 78 the ticks come after 19
    // and 20 interrupts in turn.
    m.TickAccumulator = static_cast<uint16_t>(m.TickAccumulator - 4);
    if (m.TickAccumulator < 4) {
      ++m.MusicTickCount;
      player.pc.cpu.Charge(intro.costs.song_tick);
      SongTick(player);
      m.TickAccumulator = static_cast<uint16_t>(m.TickAccumulator + m.TickInterval);
    }
  }
  player.pc.EnableInterrupts();
  // Adds the timer's divisor each time, so the 16-bit sum overflows once per 65536 timer clocks,
  // about every 55th interrupt, which is the rate the old handler expects.
  const uint32_t sum = uint32_t{m.ChainAccumulator} + m.ChainStep;
  m.ChainAccumulator = static_cast<uint16_t>(sum);
  if (sum > 0xFFFF && m.OldTimerHandler.handler) {
    // As an interrupt: interrupts off in it; it acknowledges the controller.
    player.pc.DisableInterrupts();
    m.OldTimerHandler.handler(m.OldTimerHandler.context, frame);
    player.pc.EnableInterrupts();
  } else {
    // Sent only when the old handler did not run, so the controller gets one acknowledgement per
    // interrupt.
    player.pc.Out8(pc::Pic::kCommandPort, pc::Pic::kEndOfInterrupt);
  }
}

void InitPlayer(Player player) {
  MusicState& m = player.music;
  m.OrderTable.fill(0);
  for (int c = 0; c < kPlayerChannels; ++c) {
    InitChannel(m, c);
    SetVoicePan(player, static_cast<uint8_t>(c), 7);
  }
  for (auto& r : m.InstrumentTable) r.fill(0);
  for (uint8_t v = 0; v < 14; ++v) ParkVoice(player, v);
  for (uint8_t v = 0; v < 14; ++v) SetVoiceVolume(player, v, 0);
  for (uint8_t v = 0; v < 14; ++v) SetVoicePan(player, v, 7);
  m.SongLength = 0;
  m.PatternTable.fill(nullptr);
  m.SampleAddressTable.fill(0);
  m.InitialSpeed = m.InitialTempo = 0;
  m.ChannelPan.fill(0);
  m.InstrumentCount = 0;
  m.ChannelCount = 4;
  m.PlayedChannelCount = 4;
  m.Playing = m.ModuleLoaded = 0;
  m.CurrentOrder = m.CurrentRow = m.NextOrder = m.NextRow = m.RowTick = 0;
  m.PatternDelay = 0;
  for (uint32_t a = 0; a < 32; ++a) PokeDram(player, a, 0);
  m.CardMemoryBase = 0;
  // Samples start at 16, leaving the zeroed bytes below them for parked voices.
  m.CardMemoryNext = 16;
  // Must be read before StartMusic sets the vector, or the handler would later chain to itself.
  m.OldTimerHandler = player.pc.GetVector(kTimerVector);
}

// Does nothing without a loaded module or while already playing.
void StartMusic(Intro& intro) {
  const Player player(intro);
  MusicState& m = player.music;
  if (!m.ModuleLoaded || m.Playing) return;
  m.Playing = 1;
  for (int c = 0; c < kPlayerChannels; ++c) InitChannel(m, c);
  m.Speed = static_cast<int16_t>(m.InitialSpeed);
  m.SpeedReload = m.InitialSpeed;
  m.Tempo = m.InitialTempo;
  const int played = std::min<int>(m.PlayedChannelCount, kPlayerChannels);
  for (int c = 0; c < played; ++c) {
    m.Channels[c].Pan = m.ChannelPan[c];
    SetVoicePan(player, static_cast<uint8_t>(c), m.Channels[c].Pan);
  }
  for (int c = 0; c < played; ++c) ParkVoice(player, static_cast<uint8_t>(c));
  for (int c = 0; c < played; ++c) SetVoiceVolume(player, static_cast<uint8_t>(c), 0);
  for (int c = 0; c < played; ++c) SetVoicePosition(player, static_cast<uint8_t>(c), 0);
  m.PatternDelay = m.LoopRow = m.LoopMarker = m.LoopCount = 0;
  m.JumpPending = 0;
  m.ChainAccumulator = 0;
  m.CurrentOrder = m.CurrentRow = m.NextOrder = m.NextRow = m.RowTick = 0;
  m.MusicTickCount = 0;
  // Interrupts stay off until interval, accumulator, chain step and timer rate are set, so the
  // handler never sees them half prepared.
  player.pc.DisableInterrupts();
  player.pc.SetVector(kTimerVector, {&MusicTimerHandler, &intro});
  m.TickInterval = Divide32By16(player.pc, 10000, m.Tempo).quotient;
  m.TickAccumulator = m.TickInterval;
  m.ChainStep = kTimerDivisor;
  ProgramTimer(player.pc, kTimerDivisor);
  player.pc.EnableInterrupts();
}

// Records the jump and leaves it to the sequencer. The order is read as signed, so 0xFFFF is -1
// and becomes 0; one beyond the last index becomes SongLength.
void SetSongPosition(Player player, uint16_t order, uint16_t row) {
  MusicState& m = player.music;
  m.JumpPending = 1;
  int o = static_cast<int16_t>(order);
  if (o > m.SongLength - 1) o = m.SongLength;
  if (o < 0) o = 0;
  m.NextOrder = static_cast<uint8_t>(o);
  m.NextRow = static_cast<uint8_t>(row);
}

void StopMusic(Player player) {
  MusicState& m = player.music;
  // With this step the sum overflows unless the accumulator is 0, so interrupts at the slow rate
  // go almost straight through to the old handler until the vector is restored.
  m.ChainStep = 0xFFFF;
  ProgramTimer(player.pc, kStoppedDivisor);
  // Restored before the voices are stopped, so no further song tick can start them again.
  player.pc.SetVector(kTimerVector, m.OldTimerHandler);
  for (uint8_t c = 0; c < kPlayerChannels; ++c) {
    StopVoice(player, c);
    SetVoicePosition(player, c, 0);
  }
  m.Playing = 0;
}

void UnloadModule(Player player) {
  MusicState& m = player.music;
  // Playback must end before the instrument records are cleared, since the handler still runs the
  // song until then.
  if (m.Playing) StopMusic(player);
  if (!m.ModuleLoaded) return;
  m.ModuleLoaded = 0;
  m.CardMemoryNext = m.CardMemoryBase + 16;
  for (auto& r : m.InstrumentTable) r.fill(0);
}

}  // namespace q2
