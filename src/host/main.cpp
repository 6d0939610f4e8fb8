// quellorbinade: runs the presentation on the emulated PC, in a window or
// offline into files.
#include <cstdio>
#include <iostream>
#include <new>

#include "host/extras/song_range.h"
#include "host/help.h"
#include "host/live/live_frontend.h"
#include "host/live/system_leaks.h"
#include "host/offline/offline_renderer.h"
#include "host/output/memory_budget.h"
#include "host/run/host_options.h"
#include "host/run/song_seek.h"

#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __lsan_default_suppressions() {
  return host::kSystemLibraryLeaks;
}
// Leaks left out are not listed at exit either.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 2;
  }
  // The texts come before anything that needs a display, a sound device or
  // ffmpeg, in every mode.
  if (options.version) {
    std::cout << host::VersionLine() << "\n";
    return 0;
  }
  if (options.host_help) {
    std::cout << host::HostHelpText();
    return 0;
  }
  if (options.cpu_help) {
    std::cout << host::CpuHelpText();
    return 0;
  }
  if (options.help || host::ProgramShowsHelp(options.program_args)) {
    const int code = host::PrintHelp(options.help);
    if (options.help || !options.Offline()) return code;
    // The intro's own command line ended it in its help: a render of nothing.
    std::fprintf(stderr, "quellorbinade: %s\n", host::kRenderEndedInIntroHelp);
    return 2;
  }
  if (!host::CheckSceneTimes(options, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 2;
  }
  if (options.Offline()) {
    // A render too large for the machine's memory: what it wrote is gone
    // with the objects that held it.
    try {
      return host::RunOffline(options);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "quellorbinade: %s\n", host::kOutOfMemory);
      return 1;
    }
  }
#ifdef __SANITIZE_ADDRESS__
  host::KeepSystemLibrariesLoaded();
#endif
  return host::RunLive(options);
}
