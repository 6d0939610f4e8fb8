#pragma once
// The ffmpeg command for one video: raw frames on descriptor 3 (planar
// Y'CbCr, or RGB24 for lossless video), raw 16-bit little-endian stereo on
// descriptor 4, the colour tags players need to show the pictures as made, the container named
// explicitly (the output is a temporary name whose ending says nothing) and
// the output path behind "file:", so no path is ever read as an option or a
// protocol. Bit-exact flags keep two encodes of the same frames identical.
#include <cstdint>
#include <string>
#include <vector>

#include "host/output/yuv_frames.h"
#include "host/run/host_options.h"
#include "host/run/render_target.h"

namespace host {

struct VideoEncoding {
  VideoContainer container = VideoContainer::kMp4;
  bool lossless = false;
  EncoderSpeed speed = EncoderSpeed::kDefault;
  OutputSize size;
  uint32_t fps = kOfflineDefaultFps;  // frames per second: fps / fps_denominator
  uint32_t fps_denominator = 1;
  uint32_t audio_rate_hz = 44100;
  std::string output_path;
};

// What the pipe carries. Lossy video: Y'CbCr in limited range, converted by
// us (the matrix by the height, MatrixForHeight), 4:2:0 where the size is
// even and 4:4:4 where a side is odd (4:2:0 cannot hold an odd size).
// Lossless video: RGB, which survives every encoder's lossless mode bit for
// bit (Y'CbCr would not).
struct PipedFrames {
  bool rgb = false;
  YuvFormat yuv;
};
PipedFrames PipedFramesOf(const VideoEncoding& encoding);

std::vector<std::string> FfmpegArguments(const VideoEncoding& encoding);

}  // namespace host
