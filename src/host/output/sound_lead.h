#pragma once
// The sound of a video reaches the encoder ahead of its pictures. ffmpeg
// reads its two inputs in blocks of its own (the sound in packets of 1024
// samples, each picture whole) and waits for the one it wants next; at a
// high frame rate a packet of sound spans many frames, and one written only
// with its frames can be stuck behind a picture the encoder does not yet
// take. Holding the pictures of the last frames back, so the sound runs a
// fixed time ahead, leaves the encoder always able to go on. The bytes of
// both streams are the same; only when they are written changes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/vga_scanout.h"

namespace host {

// How far ahead of its pictures the sound goes, in seconds.
inline constexpr double kSoundLeadSeconds = 0.5;

// Frames of numerator/denominator a second that cover kSoundLeadSeconds.
size_t SoundLeadFrames(uint64_t numerator, uint64_t denominator);

class SoundLead {
 public:
  // Receives each picture with the sound to be written before it.
  using Emit =
      std::function<bool(const pc::Picture&, const std::vector<int16_t>& audio, std::string&)>;

  SoundLead(size_t lead_frames, Emit emit) : lead_frames_(lead_frames), emit_(std::move(emit)) {}

  // Takes a frame; gives on the one lead_frames before it, with all the
  // sound taken since the last one given. False with the emitter's failure.
  bool Add(const pc::Picture& picture, const std::vector<int16_t>& audio, std::string& error);
  // Gives the pictures still held (the first with the sound still held).
  bool Flush(std::string& error);

 private:
  bool EmitFront(std::string& error);

  size_t lead_frames_;
  Emit emit_;
  // Frames that show the same picture share it: at a high rate most do.
  std::deque<std::shared_ptr<const pc::Picture>> held_;
  std::vector<int16_t> sound_;  // taken and not yet given
};

}  // namespace host
