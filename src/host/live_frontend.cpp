#include "host/live_frontend.h"

#include "driver/intro.h"
#include "driver/startup.h"

namespace host {

int RunLive(const HostOptions& options) {
  pc::PcConfig config;
  config.sound_card = !options.mute;
  pc::Pc machine(config);
  q2::Intro intro(machine);
  return q2::RunProgram(intro, options.program_args);
}

}  // namespace host
