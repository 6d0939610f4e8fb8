#include "host/extras/song_range.h"

#include <memory>
#include <sstream>

#include "host/extras/module_file.h"
#include "music/module_loader.h"
#include "state/module_image.h"

namespace host {

bool CheckSceneTimes(const HostOptions& options, std::string& error) {
  if (!options.from && !options.to) return true;
  std::unique_ptr<LoadedModule> module;
  if (!options.module_path.empty()) {
    std::vector<std::string> warnings;
    std::string load_error;
    module = LoadModuleFile(options.module_path, warnings, load_error);
    if (!module) return true;
  }
  const int patterns = q2::SongLengthOf(module ? module->image : q2::EmbeddedModule());
  const auto fail = [&](const char* name, double t, const char* range) {
    std::ostringstream line;
    line << name << " " << t << ": the song has " << patterns << " patterns (" << name
         << " takes 0 " << range << " " << patterns << ")";
    error = line.str();
    return false;
  };
  if (options.from && *options.from >= patterns) return fail("--from", *options.from, "to below");
  if (options.to && *options.to > patterns) return fail("--to", *options.to, "to");
  return true;
}

}  // namespace host
