#pragma once
// The ffmpeg command for one video: raw RGB24 frames on descriptor 3, raw
// 16-bit little-endian stereo on descriptor 4, the container named
// explicitly (the output is a temporary name whose ending says nothing) and
// the output path behind "file:", so no path is ever read as an option or a
// protocol. Bit-exact flags keep two encodes of the same frames identical.
#include <cstdint>
#include <string>
#include <vector>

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

std::vector<std::string> FfmpegArguments(const VideoEncoding& encoding);

}  // namespace host
