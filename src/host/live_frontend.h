#pragma once
// The live front end: the presentation in an SDL2 window with sound. All
// emulation runs on the calling thread: at the end of each main-loop pass
// the picture is scanned out and shown, the window's events become scan
// codes, and the machine clock moves on by one frame, paced by the audio
// device (or by the wall clock when silent).
#include <cstdint>
#include <functional>

#include "host/host_options.h"
#include "pc/vga_scanout.h"

namespace q2 {
struct Intro;
}

namespace host {

struct LiveFrame {
  uint64_t index = 0;                    // counted from 0
  uint32_t window_id = 0;                // SDL's id of the window
  const pc::Picture* picture = nullptr;  // the scanout just shown
  const q2::Intro* intro = nullptr;      // the running program's state
};

struct LiveHooks {
  // After each frame is shown, before the window's events are read (tests
  // push events here).
  std::function<void(const LiveFrame&)> after_show;
};

// Returns the process exit code: the program's, or 1 (after one line on
// standard error) when no display is available.
int RunLive(const HostOptions& options, const LiveHooks& hooks = {});

}  // namespace host
