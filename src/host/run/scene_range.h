#pragma once
// --from and --to against the length of a song in patterns: --from below the
// length, --to up to it.
#include <string>

#include "host/run/host_options.h"

namespace host {

// False with one line naming the range.
bool CheckSceneTimesIn(const HostOptions& options, int song_patterns, std::string& error);

}  // namespace host
