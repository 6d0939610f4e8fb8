#pragma once
// Where the offline renderer's frames go.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga_scanout.h"

namespace host {

// Receives the frames of one run. Output is written under temporary names;
// Finish makes it complete in one rename, Abandon removes it.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // False: the sink needs only the sound (the picture is not scanned out).
  virtual bool WantsPictures() const { return true; }
  // Once, after the program's start-up, before the first frame.
  virtual bool Begin(uint32_t audio_rate_hz, std::string& error) = 0;
  // audio: interleaved stereo samples covering this frame's time.
  virtual bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
                     std::string& error) = 0;
  virtual bool Finish(std::string& error) = 0;
  virtual void Abandon() = 0;
};

}  // namespace host
