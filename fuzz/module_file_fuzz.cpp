// Fuzzes the --module path as the program takes it: the input becomes a file
// (an in-memory one, so no disk is touched) read and converted by
// LoadModuleFile. Any input is a loaded module or one line of error; warnings
// are one line each, and repeated ones are counted, so there are few; a
// loaded module plays a few hundred ticks without leaving its tables.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/divide_guard.h"
#include "host/module_file.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "state/intro.h"

namespace {

// Room for every kind of warning once, and for every dropped effect.
constexpr size_t kMostWarnings = 64;

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos;
}

const std::string& FilePath() {
  static const std::string path = [] {
    const int fd = memfd_create("module.s3m", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FilePath();
  const int fd = std::atoi(path.c_str() + path.rfind('/') + 1);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  std::vector<std::string> warnings;
  std::string error;
  const auto module = host::LoadModuleFile(path, warnings, error);
  if (warnings.size() > kMostWarnings) std::abort();
  for (const std::string& w : warnings) {
    if (!OneLine(w)) std::abort();
  }
  if (!module) {
    if (!OneLine(error)) std::abort();
    return 0;
  }
  std::ostringstream console;
  pc::Pc machine(pc::PcConfig{.console = pc::Console(console, false)});
  q2::Intro intro(machine);
  q2::InstallDivideGuard(intro);
  q2::DetectCard(intro);
  q2::ResetCard(intro);
  q2::InitPlayer(intro);
  host::UseModule(intro, *module);
  q2::LoadModule(intro);
  if (intro.music.ModuleLoadFailed) std::abort();
  q2::StartMusic(intro);
  for (int tick = 0; tick < 400 && !intro.music.SongEnded; ++tick) q2::SongTick(intro);
  return 0;
}
