/*
 * Turns the program's way of ending, a pc::ProgramExit thrown out of start-up or a pass, into an
 * ended flag, an exit code and a false return. After a pass, or a restore to a nonzero pass count,
 * the program's own figures are copied into one record, which callers read until it is next
 * replaced.
 */
#include "host/run/program_steps.h"

#include "driver/main_loop.h"
#include "driver/startup.h"
#include "raytrace/ray_budget.h"
#include "state/intro.h"

namespace host {

bool ProgramSteps::Start(const std::vector<std::string>& args) {
  try {
    q2::Startup(intro_, args);
  } catch (const pc::ProgramExit& exit) {
    ended_ = true;
    exit_code_ = exit.code;
    return false;
  }
  intro_.pc.StartupDone();
  return true;
}

bool ProgramSteps::Step() {
  if (ended_) return false;
  try {
    q2::RunPass(intro_);
  } catch (const pc::ProgramExit& exit) {
    ended_ = true;
    exit_code_ = exit.code;
  }
  // The pass that ends the program is counted and recorded too, so its figures stay readable
  // afterwards.
  ++passes_;
  Record();
  return !ended_;
}

void ProgramSteps::Restored(uint64_t passes) {
  ended_ = false;
  exit_code_ = 0;
  passes_ = passes;
  if (passes == 0) {
    last_ = {};
    return;
  }
  Record();
}

void ProgramSteps::Record() {
  last_ = PassRecord{.machine_time = intro_.pc.Now(),
                     .scene_clock = intro_.loop.SceneClock,
                     .ray_weight = intro_.raytrace.RayWeight,
                     // RaysTraced keeps the last traced frame's count.
                     .rays_traced = q2::RaytracerTraces(intro_) ? intro_.raytrace.RaysTraced : 0,
                     .timer_ticks = intro_.music.TimerTickCount};
}

}  // namespace host
