#pragma once
// What the command line answers before any run, for the page: the texts
// that end it (--version, --host-help, --cpu help, --help) and the checks
// it makes of the scene times against the song.
#include <string>
#include <vector>

namespace web {

// The text these arguments print and end with, as the desktop prints it
// (--help without the window's keys: the page lists its own); empty when
// they run the presentation or are malformed (the session refuses those).
std::string TextFor(const std::vector<std::string>& args);

// One line when --from lies past the song (or --to, which the session
// refuses anyway), else empty.
std::string SceneTimesError(const std::vector<std::string>& args);

}  // namespace web
