/*
 * Checks the requested start and end against the song's length, reporting the first that fails and
 * leaving error untouched on success.
 */
#include "host/run/scene_range.h"

#include <sstream>

namespace host {

bool CheckSceneTimesIn(const HostOptions& options, int song_patterns, std::string& error) {
  const auto fail = [&](const char* name, double t, const char* range) {
    std::ostringstream line;
    line << name << " " << t << ": the song has " << song_patterns << " patterns (" << name
         << " takes 0 " << range << " " << song_patterns << ")";
    error = line.str();
    return false;
  };
  // With 30 patterns, --from 30 fails but --to 30 passes.
  if (options.from && *options.from >= song_patterns)
    return fail("--from", *options.from, "to below");
  if (options.to && *options.to > song_patterns) return fail("--to", *options.to, "to");
  return true;
}

}  // namespace host
