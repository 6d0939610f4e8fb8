/*
 * Exercises the handler that InstallDivideGuard puts on interrupt vector 0. One group raises
 * interrupt 0 by hand, with instruction bytes in a CpuFrame, and checks how far ip moves and which
 * register halves change. Another divides through Divide32By16, and the rest check that other
 * faults go on to the runtime's handler and that removal restores the vector. Each case has its
 * own TestMachine and installs the guard first.
 */
#include "driver/divide_guard.h"

#include <gtest/gtest.h>

#include "state/guarded_divide.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

struct LengthCase {
  std::vector<uint8_t> bytes;  // prefixes, F7, ModRM
  int skipped;                 // bytes from the return address to the next instruction
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << std::hex << std::uppercase;
  // A uint8_t would stream as a character, so each byte is widened to int to print as a number.
  for (const uint8_t b : c.bytes) *os << int{b} << " ";
  *os << std::dec << "skips " << c.skipped;
}

class DivideGuardSkips : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DivideGuardSkips, ThePrefixesAndTheWholeInstruction) {
  testing::TestMachine m;
  InstallDivideGuard(m.intro);
  pc::DivideInstruction insn;
  insn.bytes = {};
  for (size_t i = 0; i < GetParam().bytes.size(); ++i) insn.bytes[i] = GetParam().bytes[i];
  insn.length = static_cast<uint8_t>(GetParam().bytes.size());
  pc::CpuFrame frame;
  for (size_t i = 0; i < GetParam().bytes.size(); ++i) frame.code[i] = GetParam().bytes[i];
  frame.eax = 0x12340000;
  frame.edx = 0xABCD0001;
  // No division runs here; the handler gets the length from the code bytes. 26 F7 77 08 is a
  // prefix, the opcode, ModRM and an 8-bit displacement, so 4. The test never sets ip, so the
  // comparison with skipped relies on it starting at 0.
  m.machine.Interrupt(0, frame);
  EXPECT_EQ(frame.ip, GetParam().skipped);
  // Only the 16-bit halves change.
  EXPECT_EQ(frame.eax, 0x12347FFFu);
  EXPECT_EQ(frame.edx, 0xABCD0000u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DivideGuardSkips,
    ::testing::Values(LengthCase{{0xF7, 0xF1}, 2},                    // div cx
                      LengthCase{{0xF7, 0x36, 0x34, 0x12}, 4},        // div word [1234h]
                      LengthCase{{0x26, 0xF7, 0x77, 0x08}, 4},        // div word es:[bx+8]
                      LengthCase{{0x2E, 0xF7, 0xB7, 0x00, 0x10}, 5},  // cs:[bx+1000h]
                      LengthCase{{0x3E, 0xF7, 0x36, 0x00, 0x20}, 5},  // ds:[2000h]
                      LengthCase{{0x66, 0x64, 0xF7, 0x37}, 4},        // div dword fs:[bx]
                      LengthCase{{0x65, 0x36, 0xF7, 0xFB}, 4}));      // idiv bx

TEST(DivideGuard, PassesOtherFaultsToThePreviousHandler) {
  // F6 (byte divide) and prefixes that are not ours (0x67, 0xF3) reach the runtime's handler.
  for (std::vector<uint8_t> bytes :
       {std::vector<uint8_t>{0xF6, 0xF1}, std::vector<uint8_t>{0x67, 0xF7, 0x30},
        std::vector<uint8_t>{0xF3, 0xF7, 0xF1}}) {
    testing::TestMachine m;
    // The runtime must start before the guard is installed, so that its handler is the one the
    // guard finds on the vector.
    m.machine.StartRuntime();
    InstallDivideGuard(m.intro);
    pc::CpuFrame frame;
    for (size_t i = 0; i < bytes.size(); ++i) frame.code[i] = bytes[i];
    try {
      m.machine.Interrupt(0, frame);
      ADD_FAILURE() << "the runtime's division error should end the program";
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.code, pc::runtime_error::kDivisionByZero);
    }
    EXPECT_EQ(m.Console(), std::string(pc::runtime_error::kDivisionByZeroText) + "\n");
  }
}

struct DivisionCase {
  uint32_t dividend;
  uint16_t divisor;
  uint16_t quotient, remainder;
};

void PrintTo(const DivisionCase& c, std::ostream* os) {
  *os << c.dividend << " / " << c.divisor;
}

class ProgramDivision : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(ProgramDivision, SaturatesThroughTheGuard) {
  testing::TestMachine m;
  InstallDivideGuard(m.intro);
  const pc::DivideResult r = Divide32By16(m.machine, GetParam().dividend, GetParam().divisor);
  EXPECT_EQ(r.quotient, GetParam().quotient);
  EXPECT_EQ(r.remainder, GetParam().remainder);
}

// A quotient overflows 16 bits when the dividend's high word is not below the divisor. 0xFFFFFFFF
// / 0xFFFF would be 0x10001, so it gives 0x7FFF with remainder 0, as a zero divisor does.
// 0xFFFEFFFF / 0xFFFF just fits: 0xFFFF * 0xFFFF + 0xFFFE is the dividend.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramDivision,
                         ::testing::Values(DivisionCase{0x00010000, 1, 0x7FFF, 0},
                                           DivisionCase{1234, 0, 0x7FFF, 0},
                                           DivisionCase{0xFFFFFFFF, 0xFFFF, 0x7FFF, 0},
                                           DivisionCase{0xFFFEFFFF, 0xFFFF, 0xFFFF, 0xFFFE},
                                           DivisionCase{3579545, 194, 18451, 51}));

TEST(DivideGuard, RemovalPutsBackTheVectorFound) {
  testing::TestMachine m;
  const pc::InterruptVector before = m.machine.GetVector(0);
  InstallDivideGuard(m.intro);
  // Without this check the test would also pass if installing changed nothing.
  EXPECT_FALSE(m.machine.GetVector(0) == before);
  RemoveDivideGuard(m.intro);
  EXPECT_TRUE(m.machine.GetVector(0) == before);
}

}  // namespace
}  // namespace q2
