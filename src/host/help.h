#pragma once
// The texts that end the program before anything starts: the intro's own
// help text (for --help, followed by the host options and the window's
// keys) and the version line. None of them needs a display, an audio
// device or ffmpeg.
#include <string>
#include <vector>

#include "host/run/version.h"

namespace host {

// True when the intro's own command line would end in its help text (an
// argument it does not know).
bool ProgramShowsHelp(const std::vector<std::string>& program_args);

// Prints the intro's help text on standard output as the intro does (screen
// cleared on a terminal, then its lines); with everything, then the host
// options and the keys. Returns the exit code (the intro's, 0).
int PrintHelp(bool everything);

// The window's keys, as --help lists them.
std::string KeysHelpText();

}  // namespace host
