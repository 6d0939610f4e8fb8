#pragma once
// --from and --to against the length of the song in patterns (the built-in
// song, or --module's; a module that does not load is reported when the run
// prepares it): --from below the length, --to up to it.
#include <string>

#include "host/run/host_options.h"

namespace host {

// False with one line naming the range.
bool CheckSceneTimes(const HostOptions& options, std::string& error);

}  // namespace host
