// quellorbinade: runs the presentation on the emulated PC.
#include <cstdio>
#include <iostream>

#include "driver/intro.h"
#include "driver/startup.h"
#include "host/host_options.h"

int main(int argc, char** argv) {
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 2;
  }
  if (options.host_help) {
    std::cout << host::HostHelpText();
    return 0;
  }
  pc::PcConfig config;
  config.sound_card = !options.mute;
  pc::Pc machine(config);
  q2::Intro intro(machine);
  return q2::RunProgram(intro, options.program_args);
}
