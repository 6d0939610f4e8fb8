/*
 * Splits the command line into the host's flags and the program's arguments.
 */
#include "host/host_options.h"

namespace host {

bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  error.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--host-help") {
      options.host_help = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else {
      // Kept in the order given and appended to what program_args already holds; a repeated host
      // flag merely sets its field again.
      options.program_args.push_back(arg);
    }
  }
  return true;
}

std::string HostHelpText() {
  return "host options (taken before the intro's own options):\n"
         "  --host-help        list the host options and exit\n"
         "  --mute             run without the sound card\n";
}

}  // namespace host
