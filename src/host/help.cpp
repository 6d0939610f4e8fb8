/*
 * Builds the help output and decides when the program's arguments call for it. PrintHelp runs the
 * intro's own help routine on a machine made just for that, then adds the host's texts on request.
 */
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
  // The options are read into a Settings that is thrown away, so the test does not touch the
  // settings of a run.
  q2::Settings scratch;
  return !q2::ReadOptions(program_args, scratch);
}

int PrintHelp(bool everything) {
  pc::Pc machine{pc::PcConfig{}};
  q2::Intro intro(machine);
  int code = 0;
  // The help routine may end by throwing ProgramExit, whose code is then returned; a plain return
  // leaves 0.
  try {
    q2::ShowHelpText(intro);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  // Flushed before the host's text goes to std::cout, so that the intro's lines come first.
  machine.console.Flush();
  if (everything) std::cout << "\n" << HostHelpText() << "\n" << KeysHelpText();
  std::cout.flush();
  return code;
}

std::string KeysHelpText() {
  return "keys in the window:\n"
         "  Escape                end the presentation (so does closing the window)\n"
         "  Space, a click        hold and resume the machine and its sound (silent while held)\n"
         "  .                     while held: on by one display refresh\n"
         "  Pause                 the intro's own pause (its \"paused\", its voices go on)\n"
         "  Left / Right          5 s back / on (with -debug: one pattern, as keypad - / +)\n"
         "  Home, 0 ... 9         to the start, to 0 % ... 90 % of the song\n"
         "  Up / Down, M          sound level up / down, mute\n"
         "  keypad + / -          with -debug: one pattern forwards / backwards\n"
         "  F11, Alt+Enter        full screen on and off\n"
         "  F12                   save the picture as quellorbinade-NNNN.png (--screenshot-dir)\n"
         "moving the mouse shows the timeline; a click or drag on it seeks there\n"
         "every other key reaches the intro's keyboard\n";
}

}  // namespace host
