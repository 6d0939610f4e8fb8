/*
 * Checks the requested scene times against the length of the song that will play, loading a named
 * module for this check alone.
 */
#include "host/extras/song_range.h"

#include <memory>

#include "host/extras/module_file.h"
#include "host/run/scene_range.h"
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
    // The load error and warnings are dropped here, since Prepare loads the module again and
    // reports them.
    if (!module) return true;
  }
  return CheckSceneTimesIn(options, q2::SongLengthOf(module ? module->image : q2::EmbeddedModule()),
                           error);
}

}  // namespace host
