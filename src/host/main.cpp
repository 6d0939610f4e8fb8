// quellorbinade: runs the presentation on the emulated PC, in a window or
// offline into files.
#include <cstdio>
#include <iostream>

#include "host/host_options.h"
#include "host/live_frontend.h"
#include "host/offline_renderer.h"

int main(int argc, char** argv) {
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "quellorbinade: %s\n", error.c_str());
    return 2;
  }
  if (options.host_help) {
    std::cout << host::HostHelpText();
    return 0;
  }
  if (options.Offline()) return host::RunOffline(options);
  return host::RunLive(options);
}
