#include "host/help.h"

#include <iostream>

#include "driver/options.h"
#include "host/run/host_options.h"
#include "host/run/version.h"
#include "pc/pc.h"
#include "pc/program_exit.h"
#include "state/intro.h"

namespace host {

bool ProgramShowsHelp(const std::vector<std::string>& program_args) {
  q2::Settings scratch;
  return !q2::ReadOptions(program_args, scratch);
}

int PrintHelp(bool everything) {
  pc::Pc machine{pc::PcConfig{}};
  q2::Intro intro(machine);
  int code = 0;
  try {
    q2::ShowHelpText(intro);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  machine.console.Flush();
  if (everything) std::cout << "\n" << HostHelpText() << "\n" << KeysHelpText();
  std::cout.flush();
  return code;
}

std::string KeysHelpText() {
  return "keys in the window:\n"
         "  Escape                end the presentation (so does closing the window)\n"
         "  Pause, Space          freeze and resume music and pictures\n"
         "  keypad + / -          with -debug: one pattern forwards / backwards\n"
         "  Right / Left          the same as keypad + / -\n"
         "  F11, Alt+Enter        full screen on and off\n"
         "  F12                   save the picture as quellorbinade-NNNN.png in the working "
         "directory\n"
         "every other key reaches the intro's keyboard\n";
}

}  // namespace host
