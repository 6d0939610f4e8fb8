/*
 * Checks the bytes ScanCodeBytes gives for SDL keys and the key ViewerKey puts in another's place,
 * by tables and by a sweep over the SDL key range. Byte results go through AsVector first, so that
 * the matchers compare plain number lists of the right length. The tests share no state and need
 * no order.
 */
#include "host/run/key_mapping.h"

#include <SDL_scancode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Only the first count entries belong to the sequence; a count of zero gives an empty vector.
std::vector<int> AsVector(const ScanBytes& b) {
  return {b.bytes.begin(), b.bytes.begin() + b.count};
}

// A release repeats the press with 0x80 added to the make code, the 0xE0 prefix unchanged: right
// Ctrl goes from E0 1D to E0 9D. Print Screen also releases its two pairs in reverse order.
TEST(KeyMapping, PressesAndReleasesAsScanCodeSetOne) {
  const struct {
    SDL_Scancode key;
    std::vector<int> press, release;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
      {SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_Q, {0x10}, {0x90}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_L, {0x26}, {0xA6}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_M, {0x32}, {0xB2}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      // Extended keys share their make code with a keypad key behind 0xE0.
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // Pause has no release.
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(AsVector(ScanCodeBytes(c.key, true)), ElementsAreArray(c.press))
        << "scancode " << int{c.key};
    EXPECT_THAT(AsVector(ScanCodeBytes(c.key, false)), ElementsAreArray(c.release))
        << "scancode " << int{c.key};
  }
}

// Only Left and Right change, to keypad minus and plus; the other keys listed, Up and Down among
// them, come back as they are.
TEST(KeyMapping, ArrowsStandInForTheDebugSeekKeys) {
  const struct {
    SDL_Scancode key, as;
  } cases[] = {
      {SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE},     {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_MINUS},
      {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_PLUS},   {SDL_SCANCODE_UP, SDL_SCANCODE_UP},
      {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN},       {SDL_SCANCODE_PAUSE, SDL_SCANCODE_PAUSE},
      {SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_PLUS}, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ViewerKey(c.key), c.as) << "scancode " << int{c.key};
  }
}

TEST(KeyMapping, KeysThePcKeyboardLacksSendNothing) {
  // SDL_NUM_SCANCODES is one past the last valid index, so a lookup by key has to check its range
  // before reading.
  for (SDL_Scancode key : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_AUDIONEXT,
                           SDL_SCANCODE_VOLUMEUP, SDL_Scancode(SDL_NUM_SCANCODES)}) {
    EXPECT_THAT(AsVector(ScanCodeBytes(key, true)), IsEmpty()) << int(key);
  }
}

TEST(KeyMapping, NoTwoKeysSendTheSameBytes) {
  std::vector<std::vector<int>> seen;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto bytes = AsVector(ScanCodeBytes(SDL_Scancode(k), true));
    // Unmapped keys all give the same empty sequence and would otherwise count as duplicates of
    // each other.
    if (bytes.empty()) continue;
    // The two backslash positions are one key on the PC keyboard.
    if (k == SDL_SCANCODE_NONUSHASH) continue;
    // seen holds only earlier keys, so each pair is compared once; adding this key before the loop
    // would make it clash with itself.
    for (const auto& other : seen) EXPECT_NE(bytes, other) << "scancode " << k;
    seen.push_back(bytes);
  }
}

}  // namespace
}  // namespace host
