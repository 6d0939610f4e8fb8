/*
 * Runs the whole program on an emulated PC and checks what it leaves behind. Each test builds a
 * fresh machine, changes its keys, arguments, heap or coprocessor, calls RunProgram, and then
 * compares the exit code, console text, interrupt vectors or display registers. Hooks on the
 * machine act while RunProgram is still running, which is how a test presses a key or looks at
 * state mid-run.
 */
#include "driver/startup.h"

#include <gtest/gtest.h>

#include "driver/keyboard_handler.h"
#include "state/intro.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

struct Vectors {
  pc::InterruptVector divide, timer, keyboard;
  explicit Vectors(const pc::Pc& p)
      : divide(p.GetVector(0)), timer(p.GetVector(8)), keyboard(p.GetVector(9)) {}
  bool operator==(const Vectors&) const = default;
};

TEST(Program, RunsFromStartUpThroughShutdownAndGivesEverythingBack) {
  testing::TestMachine m;
  // Must be taken before RunProgram, since it is the baseline for the comparison afterwards.
  const Vectors before(m.machine);
  m.machine.hooks.end_of_frame = [](pc::Pc& p) {
    p.PressKeyByte(0x01);
  };  // Escape after the first frame
  EXPECT_EQ(RunProgram(m.intro, {}), 0);
  EXPECT_TRUE(Vectors(m.machine) == before);
  // Back in text mode: the BIOS mode 3 registers (80-column, 16-line cells).
  EXPECT_EQ(m.machine.vga.CrtcValue(pc::Crtc::kMaxScanLine) & 0x1F, 0x0F);
  EXPECT_EQ(m.machine.vga.state.dac_command, 0);
  // One empty line after loading, one at exit.
  EXPECT_EQ(m.Console(), "\n\n");
  EXPECT_EQ(m.machine.exit_count, 1u);
}

TEST(Program, HelpTextEndsBeforeAnyHardwareIsTouched) {
  testing::TestMachine m;
  const Vectors before(m.machine);
  EXPECT_EQ(RunProgram(m.intro, {"-?"}), 0);
  EXPECT_TRUE(Vectors(m.machine) == before);
  // Still null, so the help path returned before the ray buffer was allocated.
  EXPECT_EQ(m.intro.blocks.RayBuffer, nullptr);
  // The first 45 characters are just the banner and its blank lines; the help text after them can
  // change freely.
  EXPECT_EQ(m.Console().substr(0, 45), "\nquellorbinade 2.. a less than 64k intro...\n\n");
}

TEST(Program, StartUpLeavesTheBuffersAndLoopStateAsTheFirstFrameExpects) {
  testing::TestMachine m;
  // These checks run inside RunProgram, between start-up and the first frame, because later frames
  // may change the values.
  m.machine.hooks.after_startup = [&](pc::Pc&) {
    const Intro& i = m.intro;
    EXPECT_EQ(i.loop.SceneClock, 10.0f);
    EXPECT_EQ(i.raytrace.RayDeadline, 0);
    EXPECT_EQ(i.raytrace.RaysFloor, 77);
    EXPECT_EQ(i.display.ImageEnergy, 1.0f);
    EXPECT_EQ(i.raytrace.RayGain, 0.0f);
    for (uint32_t b = 0; b < kBlockSize; b += 4) {
      ASSERT_EQ(i.blocks.RayBuffer[b], 0x80) << b;
      ASSERT_EQ(i.blocks.FrameBuffer[b + 1], 0) << b;
    }
    // The keyboard is ours from here on.
    EXPECT_EQ(m.machine.GetVector(9).handler, &KeyboardHandler);
    // Escape ends the run, so RunProgram can return.
    m.machine.PressKeyByte(0x01);
  };
  EXPECT_EQ(RunProgram(m.intro, {"-rmin", "77"}), 0);
  EXPECT_EQ(m.machine.fpu.Control(), 0x033F);
}

TEST(Program, HeapExhaustionEndsWithTheRuntimeErrorBeforeTheDisplayIsTouched) {
  std::ostringstream out;
  pc::PcConfig config = testing::CapturingConfig(out);
  // That is 196708 bytes: three blocks of 65536 leave 100, so the fourth request fails.
  config.heap.end_linear = config.heap.base_linear + 3 * 65536 + 100;  // three blocks fit, not four
  pc::Pc machine(config);
  Intro intro(machine);
  const pc::InterruptVector divide_before = machine.GetVector(0);
  EXPECT_EQ(RunProgram(intro, {}), pc::runtime_error::kHeapOverflow);
  EXPECT_EQ(out.str(), std::string(pc::runtime_error::kHeapOverflowText) + "\n");
  EXPECT_TRUE(machine.GetVector(0) == divide_before);  // the runtime's exit put INT 0 back
  // The low five bits hold the cell height minus one: 15 means 16 lines.
  EXPECT_EQ(machine.vga.CrtcValue(pc::Crtc::kMaxScanLine) & 0x1F, 0x0F);  // still text mode
}

TEST(Program, WithoutCoprocessorEndsWithCode255) {
  testing::TestMachine m;
  m.machine.fpu.SetPresent(false);
  EXPECT_EQ(RunProgram(m.intro, {}), 255);
  // The exact match also shows that nothing else was printed.
  EXPECT_EQ(m.Console(), "Numeric co-processor required\n");
}

}  // namespace
}  // namespace q2
