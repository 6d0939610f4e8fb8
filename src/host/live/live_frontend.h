#pragma once
// The live front end: the presentation in an SDL2 window with sound. All
// emulation runs on the calling thread, a main-loop pass at a time: a pass
// runs while the machine is less than a short lead ahead of the machine time
// being heard on the audio device (or, silent, of the wall clock); every
// refresh whose picture changed is kept and shown when its moment is heard;
// the window's events become scan codes at the machine time they arrive.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/run/host_options.h"
#include "pc/vga_scanout.h"

namespace q2 {
struct Intro;
}

namespace host {

struct LiveFrame {
  uint64_t index = 0;                    // pictures shown, counted from 0
  uint32_t window_id = 0;                // SDL's id of the window
  const pc::Picture* picture = nullptr;  // the refresh just shown
  const q2::Intro* intro = nullptr;      // the running program's state
  uint64_t picture_time = 0;             // machine time of the refresh that first showed it
  uint64_t heard_time = 0;               // machine time being heard (silent: the wall clock's)
  uint64_t underruns = 0;                // passes whose sound found the audio queue empty
  bool host_paused = false;              // the window holds the machine (Space)
  bool timeline_shown = false;
  const std::string* message = nullptr;  // the message on the screen; null: none
  int volume_level = 100;                // percent, 0 when muted
  bool audio_open = false;               // sound goes to an audio device
  bool audio_paused = false;             // the device plays silence, what is queued kept
  std::optional<double> seek_progress;   // a long seek's share done, while it shows
};

struct LiveHooks {
  // After each frame is shown (a new picture, or the overlay redrawn over
  // the last one), before the window's events are read (tests push events
  // here).
  std::function<void(const LiveFrame&)> after_show;
  // While the window holds the machine, each time it looks for events.
  std::function<void(const LiveFrame&)> while_paused;
  // Each time a long seek's progress is drawn, before the window's events
  // are read.
  std::function<void(const LiveFrame&)> while_seeking;
  // How long a seek runs before its progress shows (host seconds); tests
  // make every seek a long one.
  double seek_progress_after_seconds = 0.5;
  // Each pass's sound: as the machine made it and as the audio device got it.
  std::function<void(const std::vector<int16_t>& made, const std::vector<int16_t>& queued)>
      after_sound;
};

// Returns the process exit code: the program's, or 1 (after one line on
// standard error) when no display is available.
int RunLive(const HostOptions& options, const LiveHooks& hooks = {});

}  // namespace host
