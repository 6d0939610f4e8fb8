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
std::vector<std::string> CodecArguments(VideoContainer container, bool lossless, EncoderSpeed speed,
                                        const char* yuv) {
  const SpeedSettings s = SettingsFor(speed);
  std::vector<std::string> args;
  switch (container) {
    case VideoContainer::kMp4:
      if (lossless)
        return {"-c:v", "libx264rgb", "-qp", "0", "-preset", s.x264_preset, "-c:a", "alac"};
      return {"-c:v", "libx264", "-preset", s.x264_preset, "-crf", s.x264_crf,  "-pix_fmt",
              yuv,    "-c:a",    "aac",     "-b:a",        "192k", "-movflags", "+faststart"};
    case VideoContainer::kMkv:
      if (lossless) return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-c:a", "flac"};
      return {"-c:v",     "libx264",  "-preset", s.x264_preset, "-crf",
              s.x264_crf, "-pix_fmt", yuv,       "-c:a",        "flac"};
    case VideoContainer::kWebm:
      if (lossless) {
        args = {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp"};
      } else {
        args = {"-c:v", "libvpx-vp9", "-crf", s.vp9_crf, "-b:v", "0", "-pix_fmt", yuv};
      }
      if (s.vp9_cpu_used) args.insert(args.end(), {"-cpu-used", s.vp9_cpu_used});
      args.insert(args.end(), {"-c:a", "libopus", "-b:a", lossless ? "256k" : "192k"});
      return args;
  }
  return args;
}

const char* YuvPixelFormat(ChromaLayout chroma) {
  return chroma == ChromaLayout::k444 ? "yuv444p" : "yuv420p";
}

// How the pictures are to be shown, so that no player has to guess (one
// that is told nothing takes BT.709 for high definition and BT.601 below,
// whatever the frames were made with). Y'CbCr frames name the matrix they
// were made with and limited range, with the primaries and transfer that go
// with it (for standard definition SMPTE 170M's, which players showing it
// assume; they differ little from BT.709's, the display's own). RGB frames
// say they are RGB: BT.709 primaries, the sRGB transfer, full range.
std::vector<std::string> ColourTags(const PipedFrames& piped) {
  if (piped.rgb) {
    return {"-color_primaries", "bt709", "-color_trc",   "iec61966-2-1",
            "-colorspace",      "rgb",   "-color_range", "pc"};
  }
  const char* name = piped.yuv.matrix == YuvMatrix::kBt709 ? "bt709" : "smpte170m";
  return {"-color_primaries", name, "-color_trc", name, "-colorspace", name, "-color_range", "tv"};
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

PipedFrames PipedFramesOf(const VideoEncoding& e) {
  if (e.lossless) return {.rgb = true};
  const bool even = e.size.width % 2 == 0 && e.size.height % 2 == 0;
  return {.yuv = {.matrix = MatrixForHeight(e.size.height),
                  .chroma = even ? ChromaLayout::k420 : ChromaLayout::k444}};
}

std::vector<std::string> FfmpegArguments(const VideoEncoding& e) {
  const PipedFrames piped = PipedFramesOf(e);
  const char* yuv = YuvPixelFormat(piped.yuv.chroma);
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
  for (const char* a : {"-f", "rawvideo", "-pix_fmt", piped.rgb ? "rgb24" : yuv, "-video_size",
                        size.c_str(), "-framerate", fps.c_str(), "-i", video_input.c_str()}) {
    args.emplace_back(a);
  }
  args.insert(args.end(), no_probe.begin(), no_probe.end());
  const std::string rate = std::to_string(e.audio_rate_hz);
  for (const char* a : {"-f", "s16le", "-ar", rate.c_str(), "-ac", "2", "-i", audio_input.c_str(),
                        "-map", "0:v", "-map", "1:a"}) {
    args.emplace_back(a);
  }
  for (std::string& a : CodecArguments(e.container, e.lossless, e.speed, yuv))
    args.push_back(std::move(a));
  for (std::string& a : ColourTags(piped)) args.push_back(std::move(a));
  for (const char* a : {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                        "-f", FormatName(e.container)}) {
    args.emplace_back(a);
  }
  args.push_back("file:" + e.output_path);
  return args;
}

}  // namespace host
