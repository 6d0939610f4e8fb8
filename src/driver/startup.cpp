/*
 * Brings the machine up step by step, runs the main loop and turns the program's end into an exit
 * code. RunProgram calls Startup and then the main loop. The steps share one Intro and later ones
 * rely on what earlier ones left in it: options are parsed before the settings are read, and the
 * blocks are allocated before they are cleared. Shutdown takes down the handlers, music and video
 * mode, then exits through the exception that RunProgram catches.
 */
#include "driver/startup.h"

#include "display/alloc_segment.h"
#include "display/frame_buffer.h"
#include "display/output.h"
#include "display/vga_helpers.h"
#include "driver/build_tables.h"
#include "driver/divide_guard.h"
#include "driver/keyboard_handler.h"
#include "driver/main_loop.h"
#include "driver/options.h"
#include "music/music.h"
#include "state/intro.h"

namespace q2 {
namespace {

void SetFpuControl(Intro& intro, uint16_t control_word) {
  intro.pc.fpu.SetControl(control_word);
}

}  // namespace

void Startup(Intro& intro, const std::vector<std::string>& args) {
  pc::Pc& pc = intro.pc;
  // 1. Runtime initialisation.
  pc.StartRuntime();
  if (!pc.fpu.Present()) {
    pc.RuntimeError(pc::runtime_error::kNoCoprocessor, pc::runtime_error::kNoCoprocessorText);
  }
  // 2. Module initialisations: console, display registers and music need
  //    nothing; the arithmetic module loads the control word.
  SetFpuControl(intro, pc::Fpu::kProgramControlWord);
  // 3..4.
  ParseOptions(intro, args);
  SetFpuControl(intro, pc::Fpu::kProgramControlWord);
  // 5..6.
  InstallDivideGuard(intro);
  DetectCard(intro);
  ResetCard(intro);
  InitPlayer(intro);
  // 7. The four blocks, in this order.
  intro.blocks.RayBuffer = AllocSegment(intro.pc);
  intro.blocks.FrameBuffer = AllocSegment(intro.pc);
  intro.blocks.GlowMaps = AllocSegment(intro.pc);
  intro.blocks.WarpTable = AllocSegment(intro.pc);
  // 8..10.
  LoadModule(intro);
  // A failed load ends the program here with exit code 0, before the tables are built and the
  // colour mode is set up.
  if (intro.music.ModuleLoadFailed) {
    pc.console.WriteLine(kModuleLoadFailedText);
    pc.Exit(0);
  }
  pc.console.WriteLine();
  // 11..12.
  BuildTables(intro);
  if (intro.settings.HiColorEnabled) {
    SetupHiColor(intro);
  } else {
    SetupFakeTruecolor(intro);
  }
  // 13. Video memory window, FrameBuffer, RayBuffer.
  for (uint32_t i = 0; i < 0x4000; ++i) pc.vram.CpuWrite32(static_cast<uint16_t>(4 * i), 0);
  // 0x4000 dwords make 64 KB; in the window loop above the last offset is 4 * 0x3FFF = 0xFFFC,
  // which still fits the 16-bit cast.
  FillDwords(intro.blocks.FrameBuffer, 0x4000, 0);
  FillDwords(intro.blocks.RayBuffer, 0x4000, kRayBufferClear);
  // 14. Initial loop state.
  intro.loop.SceneClock = 10.0f;
  intro.raytrace.RayDeadline = 0;
  intro.raytrace.RaysFloor = intro.settings.RaysMin;
  intro.display.ImageEnergy = 1.0f;
  intro.raytrace.RayGain = 0.0f;
  // 15..16.
  InstallKeyboardHandler(intro);
  StartMusic(intro);
}

void Shutdown(Intro& intro) {
  RemoveKeyboardHandler(intro);
  if (intro.settings.HiColorEnabled) SetDacCommand(intro.pc, 0);
  SetVideoMode(intro.pc, 3);
  StopMusic(intro);
  UnloadModule(intro);
  RemoveDivideGuard(intro);
  intro.pc.console.WriteLine();
  intro.pc.Exit(0);
}

int RunProgram(Intro& intro, const std::vector<std::string>& args) {
  try {
    Startup(intro, args);
    intro.pc.StartupDone();
    RunMainLoop(intro);  // left only through Shutdown, which ends the program
  } catch (const pc::ProgramExit& exit) {
    // The code travels in the exception, so an exit from inside Startup ends up here just as one
    // from Shutdown does.
    return exit.code;
  }
}

}  // namespace q2
