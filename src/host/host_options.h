#pragma once
// Options of the host (arguments that begin with "--" and name one of these);
// every other argument goes to the program's own command line unchanged.
#include <string>
#include <vector>

namespace host {

struct HostOptions {
  bool host_help = false;
  bool mute = false;
  std::vector<std::string> program_args;  // what ParseOptions sees
};

// Fills options from argv[1..]; on a malformed host option returns false and
// sets error to one line saying what is wrong.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
std::string HostHelpText();

}  // namespace host
