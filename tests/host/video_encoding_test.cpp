/*
 * Checks the argument list FfmpegArguments builds from a VideoEncoding, without running ffmpeg.
 * The arguments are read by position at the end of the list, where the output's format and name
 * stand, and by option name through ValueAfter.
 */
#include "host/video_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace host {
namespace {

using ::testing::Contains;

// The value of the last occurrence of key (output options follow the inputs').
std::string ValueAfter(const std::vector<std::string>& args, const std::string& key) {
  auto it = std::find(args.rbegin(), args.rend(), key);
  // In reverse, it - 1 is the element that follows key: in {"-f", "mp4", "x"}, "-f" is at rbegin +
  // 2 and the result is "mp4". A key in last place has no value and gives an empty string, as a
  // missing one does.
  if (it == args.rend() || it == args.rbegin()) return {};
  return *(it - 1);
}

TEST(VideoEncoding, OutputIsAFileUrlWithItsContainerNamed) {
  VideoEncoding e;
  e.output_path = "-y.mp4.part7";  // a name that must not be read as an option
  e.size = {160, 120};
  e.fps = 10;
  e.audio_rate_hz = 44100;
  const auto args = FfmpegArguments(e);
  EXPECT_EQ(args.front(), "ffmpeg");
  EXPECT_EQ(args.back(), "file:-y.mp4.part7");
  // The name ends in .part7, which tells ffmpeg no container, so -f has to name it.
  EXPECT_EQ(args[args.size() - 3], "-f");
  EXPECT_EQ(args[args.size() - 2], "mp4");
  EXPECT_EQ(ValueAfter(args, "-video_size"), "160x120");
  EXPECT_EQ(ValueAfter(args, "-framerate"), "10");
  EXPECT_EQ(ValueAfter(args, "-ar"), "44100");
  EXPECT_THAT(args, Contains("pipe:3"));
  EXPECT_THAT(args, Contains("pipe:4"));
  EXPECT_THAT(args, Contains("+bitexact"));
}

TEST(VideoEncoding, LosslessKeepsThePicturesExact) {
  const struct {
    VideoContainer container;
    const char* format;
    const char* video;
    const char* audio;
  } cases[] = {
      {VideoContainer::kMp4, "mp4", "libx264rgb", "alac"},
      {VideoContainer::kMkv, "matroska", "ffv1", "flac"},
      {VideoContainer::kWebm, "webm", "libvpx-vp9", "libopus"},
  };
  for (const auto& c : cases) {
    VideoEncoding e;
    e.container = c.container;
    e.lossless = true;
    e.output_path = "out";
    const auto args = FfmpegArguments(e);
    EXPECT_EQ(args[args.size() - 2], c.format);
    EXPECT_EQ(ValueAfter(args, "-c:v"), c.video) << c.format;
    EXPECT_EQ(ValueAfter(args, "-c:a"), c.audio) << c.format;
    e.lossless = false;
    EXPECT_EQ(ValueAfter(FfmpegArguments(e), "-pix_fmt"), "yuv420p") << c.format;
  }
}

}  // namespace
}  // namespace host
