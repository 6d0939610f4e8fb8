#include "host/output/video_encoding.h"

#include "host/output/ffmpeg_pipe.h"

namespace host {
namespace {

// The encoder's settings per speed. x264: its preset and, for lossy video,
// its constant quality (lower is better and larger); VP9: its cpu-used
// effort (lower is slower and better) and constant quality. kDefault keeps
// the encoders' settings as they were before there was a choice. FFV1 has
// no trade-off worth offering and ignores the speed.
struct SpeedSettings {
  const char* x264_preset;
  const char* x264_crf;
  const char* vp9_cpu_used;
  const char* vp9_crf;
};

SpeedSettings SettingsFor(EncoderSpeed speed) {
  switch (speed) {
    case EncoderSpeed::kFast:
      return {"veryfast", "20", "4", "32"};
    case EncoderSpeed::kDefault:
      break;
    case EncoderSpeed::kSlow:
      return {"slow", "16", "0", "24"};
  }
  return {"medium", "18", nullptr, "30"};
}

// Video and audio codec arguments per container. Lossless: the RGB pictures
// survive bit for bit (x264 in RGB, FFV1, VP9 in planar RGB); the sound is
// lossless too where the container allows it (WebM carries only Opus and
// Vorbis).
std::vector<std::string> CodecArguments(VideoContainer container, bool lossless,
                                        EncoderSpeed speed) {
  const SpeedSettings s = SettingsFor(speed);
  std::vector<std::string> args;
  switch (container) {
    case VideoContainer::kMp4:
      if (lossless)
        return {"-c:v", "libx264rgb", "-qp", "0", "-preset", s.x264_preset, "-c:a", "alac"};
      return {"-c:v",    "libx264", "-preset", s.x264_preset, "-crf", s.x264_crf,  "-pix_fmt",
              "yuv420p", "-c:a",    "aac",     "-b:a",        "192k", "-movflags", "+faststart"};
    case VideoContainer::kMkv:
      if (lossless) return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-c:a", "flac"};
      return {"-c:v",     "libx264",  "-preset", s.x264_preset, "-crf",
              s.x264_crf, "-pix_fmt", "yuv420p", "-c:a",        "flac"};
    case VideoContainer::kWebm:
      if (lossless) {
        args = {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp"};
      } else {
        args = {"-c:v", "libvpx-vp9", "-crf", s.vp9_crf, "-b:v", "0", "-pix_fmt", "yuv420p"};
      }
      if (s.vp9_cpu_used) args.insert(args.end(), {"-cpu-used", s.vp9_cpu_used});
      args.insert(args.end(), {"-c:a", "libopus", "-b:a", lossless ? "256k" : "192k"});
      return args;
  }
  return args;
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
  const std::string fps = e.fps_denominator == 1
                              ? std::to_string(e.fps)
                              : std::to_string(e.fps) + "/" + std::to_string(e.fps_denominator);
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
  for (std::string& a : CodecArguments(e.container, e.lossless, e.speed))
    args.push_back(std::move(a));
  for (const char* a : {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                        "-f", FormatName(e.container)}) {
    args.emplace_back(a);
  }
  args.push_back("file:" + e.output_path);
  return args;
}

}  // namespace host
