/*
 * Feeds scan codes to a machine with the keyboard handler installed and checks what the handler
 * leaves behind. Codes enter through PressKeyByte, the interrupt stores them in KeyRing and
 * advances KeyRingHead, and the Pause sequence also flips MusicPaused. Nothing here reads the
 * ring, so KeyRingTail stays put and the head alone shows how many codes arrived.
 */
#include "driver/keyboard_handler.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace q2 {
namespace {

class KeyboardHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallKeyboardHandler(m.intro); }
  void Press(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) m.machine.PressKeyByte(c);
  }
  testing::TestMachine m;
};

TEST_F(KeyboardHandlerTest, RecordsEveryCodeInOrderAndEndsEachInterrupt) {
  Press({0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8});
  const KeyboardState& k = m.intro.keyboard;
  EXPECT_EQ(k.KeyRingHead, 6);
  EXPECT_EQ(std::vector<uint8_t>(k.KeyRing.begin(), k.KeyRing.begin() + 6),
            (std::vector<uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(m.machine.pic.state.eoi_count, 6u);
  // A keyboard interrupt left in service would make the PIC hold back the following ones.
  EXPECT_EQ(m.machine.pic.state.in_service, 0);
}

struct PauseCase {
  const char* name;
  std::vector<uint8_t> codes;
  uint8_t paused;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class PauseDetection : public KeyboardHandlerTest,
                       public ::testing::WithParamInterface<PauseCase> {};

// Pause sends E1 1D 45 E1 9D C5 in one go. PauseOnce must end at 1, so the second half may not
// toggle again, and a foreign code such as 2A after E1 breaks the match.
TEST_P(PauseDetection, TogglesOnlyOnTheE1Sequence) {
  for (uint8_t c : GetParam().codes) m.machine.PressKeyByte(c);
  EXPECT_EQ(m.intro.music.MusicPaused, GetParam().paused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseDetection,
    ::testing::Values(PauseCase{"PauseOnce", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 1},
                      PauseCase{
                          "PauseTwice",
                          {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
                          0},
                      PauseCase{"CtrlNumLock", {0x1D, 0x45, 0xC5, 0x9D}, 0},
                      PauseCase{"CtrlBreak", {0xE0, 0x46, 0xE0, 0xC6}, 0},
                      PauseCase{"InterruptedSequence", {0xE1, 0x2A, 0x1D, 0x45}, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(KeyboardHandlerTest, ExactlyAFullLapLooksEmptyAndMoreKeepsOnlyTheNewest) {
  // The codes run from 1 to 0x7F and repeat, so no E1 or break code occurs. After 256 of them the
  // head has wrapped to its start.
  for (int i = 0; i < 256; ++i) m.machine.PressKeyByte(static_cast<uint8_t>(i % 0x7F + 1));
  EXPECT_EQ(m.intro.keyboard.KeyRingHead, m.intro.keyboard.KeyRingTail);  // 256 unread codes: lost
  Press({0x10, 0x11, 0x12});
  // The subtraction is done in int; the cast brings it back modulo 256, so the count stays right
  // when the head has wrapped below the tail.
  EXPECT_EQ(static_cast<uint8_t>(m.intro.keyboard.KeyRingHead - m.intro.keyboard.KeyRingTail), 3);
  EXPECT_EQ(m.intro.keyboard.KeyRing[2], 0x12);
}

TEST_F(KeyboardHandlerTest, CodesWaitWhileInterruptsAreHeldOff) {
  m.machine.DisableInterrupts();
  Press({0x01, 0x81});
  EXPECT_EQ(m.intro.keyboard.KeyRingHead, 0);
  m.machine.EnableInterrupts();
  EXPECT_EQ(m.intro.keyboard.KeyRingHead, 2);
  EXPECT_EQ(m.intro.keyboard.KeyRing[0], 0x01);
  EXPECT_EQ(m.intro.keyboard.KeyRing[1], 0x81);
}

TEST_F(KeyboardHandlerTest, RemovalPutsBackTheVectorFound) {
  const pc::InterruptVector ours = m.machine.GetVector(kKeyboardVector);
  RemoveKeyboardHandler(m.intro);
  EXPECT_FALSE(m.machine.GetVector(kKeyboardVector) == ours);
  Press({0x1E});  // the BIOS handler takes it now
  EXPECT_EQ(m.intro.keyboard.KeyRingHead, 0);
  EXPECT_EQ(m.machine.pic.state.in_service, 0);
}

}  // namespace
}  // namespace q2
