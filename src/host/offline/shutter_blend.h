#pragma once
// Captured frames as a camera with an open shutter takes them: each frame of
// 1/fps seconds is the blend of the pictures shown during it, each weighted
// by the machine time it was shown within the frame. A display refreshing
// 70.086 times a second captured at 60 frames a second then shows every
// refresh, instead of dropping one in seven, and smooth motion stays smooth.
//
// Pictures are mixed in light (the square of each 8-bit value, a gamma of
// 2), with integer weights in 1/65536 of the frame, so the result is exact
// and the same on every build. A dot that is the same in every picture of a
// frame keeps its value.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/offline/frame_sink.h"
#include "pc/refresh_clock.h"
#include "pc/vga_scanout.h"

namespace host {

class ShutterBlend {
 public:
  using Emit = std::function<bool(const pc::Picture& frame)>;

  // Frame k covers machine time [k, k + 1) / fps from the first picture's
  // start.
  explicit ShutterBlend(uint32_t fps);

  // A picture shown over [start, end) in machine clocks, from the capture's
  // start; pictures come in order, each starting where the last ended.
  // Emits every frame the picture completes; false as soon as emit is.
  bool Add(const pc::Picture& picture, uint64_t start, uint64_t end, const Emit& emit);
  // Emits the last frame, which the pictures cover only in part, if any
  // picture reaches into it (blended over the part covered).
  bool Flush(const Emit& emit);

  uint64_t frames() const { return frame_; }

 private:
  struct Shown {
    std::unique_ptr<pc::Picture> picture;
    uint64_t start, end;
  };
  bool EmitFrame(uint64_t frame_start, uint64_t frame_end, const Emit& emit);

  uint32_t fps_;
  uint64_t frame_ = 0;                               // the next frame to emit
  std::vector<Shown> shown_;                         // the pictures reaching into it and beyond
  std::vector<std::unique_ptr<pc::Picture>> spare_;  // storage no longer needed
  pc::Picture frame_picture_;
};

// A sink that takes one picture per display refresh (a run capturing every
// refresh) and hands frames of 1/fps, blended, to the sink behind it. The
// refreshes are timed from the first one, refresh k of the capture lasting
// as refresh k of the display clock does (pc::RefreshClock); each frame
// carries the sound that came in since the frame before it, and the last,
// partial frame carries the rest.
std::unique_ptr<FrameSink> MakeShutterSink(std::unique_ptr<FrameSink> frames, uint32_t fps);

}  // namespace host
