#pragma once
// A fresh emulated PC and program state for one test, with the console
// captured in a string.
#include <sstream>
#include <string>

#include "state/intro.h"

namespace q2::testing {

inline pc::PcConfig CapturingConfig(std::ostringstream& out, bool sound_card = true) {
  pc::PcConfig config{.console = pc::Console(out, false)};
  config.sound_card = sound_card;
  return config;
}

struct TestMachine {
  std::ostringstream out;
  pc::Pc machine;
  Intro intro;
  explicit TestMachine(bool sound_card = true)
      : machine(CapturingConfig(out, sound_card)), intro(machine) {}
  std::string Console() const { return out.str(); }
};

}  // namespace q2::testing
