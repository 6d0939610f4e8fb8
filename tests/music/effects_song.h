/*
 * Builds a complete S3M song in memory, as the S3mSong description that BuildS3m turns into module
 * bytes. EffectsSample computes the waveforms and EffectsSong wraps them as instruments, then
 * appends note and command events to three patterns that the order list plays in turn. Everything
 * comes from constants and integer arithmetic, so two calls give the same bytes, and the byte
 * comparison with the stored asset depends on that. After any change here the asset has to be
 * rewritten with Q2_WRITE_EFFECTS_SONG=1.
 */
#pragma once
// A small test module written with the S3M builder: four synthesised
// instruments, ten channels, and patterns that use every effect the player
// knows. The test beside it checks that tests/data/music/placeholder.s3m
// (the module the build embeds when there is no song.s3m) is exactly it.
#include <cstdint>
#include <vector>

#include "s3m_builder.h"

namespace q2::testing {

// Returns unsigned 8-bit samples centred on 128. A length of 0 gives an empty vector, and the
// division by length is not reached.
inline std::vector<uint8_t> EffectsSample(int kind, size_t length) {
  std::vector<uint8_t> w(length);
  uint32_t noise = 0x12345678u;
  for (size_t i = 0; i < length; ++i) {
    int v = 0;
    switch (kind) {
      case 0:
        v = (i % 32) < 16 ? 50 : -50;
        break;  // square, period 32
      case 1:
        v = static_cast<int>(i % 64) * 3 - 96;
        break;   // saw, period 64
      case 2: {  // decaying noise
        // The generator wraps modulo 2^32 and starts from a fixed seed, so the noise is
        // repeatable. Bits 16 to 23 are taken because the low bits of such a generator repeat
        // after short periods.
        noise = noise * 1103515245u + 12345u;
        // A percentage that falls from 100 to 0: with length 3000, i = 1500 gives 1500 * 100 /
        // 3000 = 50. Multiplying before dividing keeps the fraction from collapsing to 0.
        const int decay = static_cast<int>(length - i) * 100 / static_cast<int>(length);
        v = (static_cast<int>((noise >> 16) & 0xFF) - 128) * decay / 100;
        break;
      }
      default: {  // triangle, period 48
        const int p = static_cast<int>(i % 48);
        v = (p < 24 ? p : 48 - p) * 8 - 96;
      }
    }
    // Every kind keeps v within -128..127, so the cast loses nothing; the triangle, for example,
    // spans -96..96 and is stored as 32..224.
    w[i] = static_cast<uint8_t>(128 + v);
  }
  return w;
}

inline S3mSong EffectsSong() {
  S3mSong s;
  s.name = "placeholder";  // the asset's bytes carry this name
  s.speed = 6;
  s.tempo = 125;
  // 0xFE is a marker the player steps over and 0xFF ends the song, so pattern 2 sits at order 3,
  // where the playback test expects to finish.
  s.orders = {0, 1, 0xFE, 2, 0xFF};
  const int kinds[] = {0, 1, 2, 3};
  // The looped lengths are 16 whole periods each (16 * 32, 16 * 64, 16 * 48), so the loop joins
  // without a jump. The noise is not looped.
  const size_t lengths[] = {512, 1024, 3000, 768};
  for (int i = 0; i < 4; ++i) {
    S3mSample smp;
    smp.pcm = EffectsSample(kinds[i], lengths[i]);
    smp.loop = kinds[i] != 2;
    smp.loop_start = 0;
    smp.loop_end = smp.loop ? static_cast<uint32_t>(lengths[i]) : 0;
    smp.volume = static_cast<uint8_t>(i == 2 ? 64 : 48);
    // The saw's period is twice the square's, so the doubled rate brings both to the same pitch:
    // 16726 / 64 = 8363 / 32, about 261 Hz.
    smp.c2 = kinds[i] == 1 ? 8363 * 2 : 8363;
    s.samples.push_back(smp);
  }
  const uint8_t c4 = Note(4, 0), e4 = Note(4, 4), g4 = Note(4, 7), a3 = Note(3, 9), c3 = Note(3, 0);
  std::vector<S3mEvent> p0, p1, p2;
  // Pattern 0: bass line, drums, a lead with slides and porta, pads with arpeggio.
  for (int r = 0; r < 64; r += 8) {
    // Instrument numbers count from 1: 1 is the square, 2 the saw, 3 the noise and 4 the triangle.
    p0.push_back({.row = r, .channel = 0, .note = c3, .instrument = 2});
    p0.push_back({.row = r + 4,
                  .channel = 0,
                  .note = Note(3, 7),
                  .instrument = 2,
                  .command = Fx('D'),
                  .info = 0x04});
    p0.push_back({.row = r, .channel = 1, .note = c4, .instrument = 3});
    p0.push_back({.row = r + 4,
                  .channel = 1,
                  .note = c4,
                  .instrument = 3,
                  .volume = 40,
                  .command = Fx('S'),
                  .info = 0xC3});
  }
  p0.push_back(
      {.row = 0, .channel = 2, .note = e4, .instrument = 1, .command = Fx('X'), .info = 0x20});
  p0.push_back({.row = 8, .channel = 2, .note = g4, .command = Fx('G'), .info = 0x08});
  // L continues the slide towards g4 that the G on row 8 began, so it depends on that event. K on
  // row 32 relies on the H of row 28 in the same way.
  p0.push_back({.row = 12, .channel = 2, .command = Fx('L'), .info = 0x02});
  p0.push_back(
      {.row = 16, .channel = 2, .note = c4, .instrument = 1, .command = Fx('E'), .info = 0x03});
  p0.push_back({.row = 20, .channel = 2, .command = Fx('F'), .info = 0x04});
  p0.push_back(
      {.row = 24, .channel = 2, .note = a3, .instrument = 1, .command = Fx('E'), .info = 0xF4});
  p0.push_back({.row = 25, .channel = 2, .command = Fx('F'), .info = 0xE6});
  p0.push_back(
      {.row = 28, .channel = 2, .note = e4, .instrument = 1, .command = Fx('H'), .info = 0x44});
  p0.push_back({.row = 32, .channel = 2, .command = Fx('K'), .info = 0x02});
  p0.push_back(
      {.row = 36, .channel = 2, .note = g4, .instrument = 1, .command = Fx('D'), .info = 0xF2});
  p0.push_back({.row = 40, .channel = 2, .command = Fx('D'), .info = 0x2F});
  p0.push_back(
      {.row = 44, .channel = 2, .note = c4, .instrument = 1, .command = Fx('O'), .info = 0x01});
  p0.push_back(
      {.row = 48, .channel = 2, .note = e4, .instrument = 1, .command = Fx('S'), .info = 0xD2});
  p0.push_back({.row = 56,
                .channel = 2,
                .note = g4,
                .instrument = 1,
                .volume = 20,
                .command = Fx('D'),
                .info = 0x40});
  for (int r = 0; r < 64; r += 16) {
    p0.push_back({.row = r,
                  .channel = 3,
                  .note = c4,
                  .instrument = 4,
                  .volume = 30,
                  .command = Fx('J'),
                  .info = 0x47});
    // With no note of its own this row keeps the pad sounding and changes the arpeggio from 4 and
    // 7 semitones (major) to 3 and 7 (minor).
    p0.push_back({.row = r + 8, .channel = 3, .command = Fx('J'), .info = 0x37});
    p0.push_back({.row = r,
                  .channel = 4,
                  .note = Note(5, 0),
                  .instrument = 4,
                  .volume = 20,
                  .command = Fx('S'),
                  .info = 0x8C});
  }
  // Pattern 1: a pattern loop, a delay, retriggered drums, tempo and speed changes.
  p1.push_back({.row = 0, .channel = 5, .command = Fx('S'), .info = 0xB0});
  p1.push_back(
      {.row = 0, .channel = 0, .note = a3, .instrument = 2, .command = Fx('T'), .info = 140});
  p1.push_back(
      {.row = 0, .channel = 1, .note = c4, .instrument = 3, .command = Fx('Q'), .info = 0x23});
  p1.push_back(
      {.row = 4, .channel = 6, .note = e4, .instrument = 1, .command = Fx('V'), .info = 48});
  // Closes the loop opened on row 0 of the same channel, so rows 0 to 7 play twice.
  p1.push_back({.row = 7, .channel = 5, .command = Fx('S'), .info = 0xB1});
  p1.push_back(
      {.row = 16, .channel = 0, .note = c3, .instrument = 2, .command = Fx('S'), .info = 0xE1});
  p1.push_back(
      {.row = 20, .channel = 7, .note = g4, .instrument = 4, .command = Fx('X'), .info = 0xA4});
  p1.push_back(
      {.row = 24, .channel = 8, .note = c4, .instrument = 1, .command = Fx('A'), .info = 4});
  // Restores the starting speed, as row 60 does for the tempo. Both settings outlast the pattern,
  // so pattern 2 would otherwise run at 4 and 140.
  p1.push_back(
      {.row = 40, .channel = 8, .note = e4, .instrument = 1, .command = Fx('A'), .info = 6});
  p1.push_back(
      {.row = 44, .channel = 9, .note = c4, .instrument = 4, .command = Fx('X'), .info = 0x80});
  // A note-off: the triangle is looped and would sound on without it.
  p1.push_back({.row = 48, .channel = 9, .note = 0xFE});
  p1.push_back({.row = 60, .channel = 0, .command = Fx('T'), .info = 125});
  // Breaks to row 0 of the next pattern, so row 63 is skipped here.
  p1.push_back({.row = 62, .channel = 1, .command = Fx('C'), .info = 0x00});
  // Pattern 2: a closing chord that fades, and a jump/break pair before the end.
  for (int c = 0; c < 3; ++c) {
    const uint8_t n[] = {c3, e4, g4};
    p2.push_back(
        {.row = 0, .channel = c, .note = n[c], .instrument = static_cast<uint8_t>(c == 0 ? 2 : 4)});
    // Lowers the volume during row 32 only.
    p2.push_back({.row = 32, .channel = c, .command = Fx('D'), .info = 0x01});
  }
  p2.push_back({.row = 60, .channel = 4, .note = c4, .instrument = 3});
  s.patterns = {p0, p1, p2};
  return s;
}

}  // namespace q2::testing
