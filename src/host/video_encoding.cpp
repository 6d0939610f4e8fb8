#include "host/video_encoding.h"

#include "host/ffmpeg_pipe.h"

namespace host {
namespace {

// Video and audio codec arguments per container. Lossless: the RGB pictures
// survive bit for bit (x264 in RGB, FFV1, VP9 in planar RGB); the sound is
// lossless too where the container allows it (WebM carries only Opus and
// Vorbis).
std::vector<std::string> CodecArguments(VideoContainer container, bool lossless) {
  switch (container) {
    case VideoContainer::kMp4:
      if (lossless) return {"-c:v", "libx264rgb", "-qp", "0", "-preset", "medium", "-c:a", "alac"};
      return {"-c:v",    "libx264", "-preset", "medium", "-crf", "18",        "-pix_fmt",
              "yuv420p", "-c:a",    "aac",     "-b:a",   "192k", "-movflags", "+faststart"};
    case VideoContainer::kMkv:
      if (lossless) return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-c:a", "flac"};
      return {"-c:v", "libx264",  "-preset", "medium", "-crf",
              "18",   "-pix_fmt", "yuv420p", "-c:a",   "flac"};
    case VideoContainer::kWebm:
      if (lossless) {
        return {"-c:v", "libvpx-vp9", "-lossless", "1",    "-pix_fmt",
                "gbrp", "-c:a",       "libopus",   "-b:a", "256k"};
      }
      return {"-c:v",     "libvpx-vp9", "-crf", "30",      "-b:v", "0",
              "-pix_fmt", "yuv420p",    "-c:a", "libopus", "-b:a", "192k"};
  }
  return {};
}

const char* FormatName(VideoContainer container) {
  switch (container) {
    case VideoContainer::kMp4:
      return "mp4";
    case VideoContainer::kMkv:
      return "matroska";
    case VideoContainer::kWebm:
      return "webm";
  }
  return "mp4";
}

}  // namespace

std::vector<std::string> FfmpegArguments(const VideoEncoding& e) {
  const std::string video_input = "pipe:" + std::to_string(FfmpegPipe::kVideoFd);
  const std::string audio_input = "pipe:" + std::to_string(FfmpegPipe::kAudioFd);
  // Both inputs are described completely, so ffmpeg need not look ahead in
  // them: with its default probing it reads seconds of one input before it
  // touches the other, more than we can give without the frames between.
  const std::vector<std::string> no_probe = {"-probesize",         "32", "-analyzeduration", "0",
                                             "-thread_queue_size", "64"};
  std::vector<std::string> args = {"ffmpeg",    "-hide_banner", "-nostdin",
                                   "-loglevel", "error",        "-y"};
  args.insert(args.end(), no_probe.begin(), no_probe.end());
  const std::string size = std::to_string(e.size.width) + "x" + std::to_string(e.size.height);
  const std::string fps = std::to_string(e.fps);
  for (const char* a : {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size.c_str(),
                        "-framerate", fps.c_str(), "-i", video_input.c_str()}) {
    args.emplace_back(a);
  }
  args.insert(args.end(), no_probe.begin(), no_probe.end());
  const std::string rate = std::to_string(e.audio_rate_hz);
  for (const char* a : {"-f", "s16le", "-ar", rate.c_str(), "-ac", "2", "-i", audio_input.c_str(),
                        "-map", "0:v", "-map", "1:a"}) {
    args.emplace_back(a);
  }
  for (std::string& a : CodecArguments(e.container, e.lossless)) args.push_back(std::move(a));
  for (const char* a : {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                        "-f", FormatName(e.container)}) {
    args.emplace_back(a);
  }
  args.push_back("file:" + e.output_path);
  return args;
}

}  // namespace host
