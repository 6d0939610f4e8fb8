/*
 * Checks the ffmpeg command line built from a VideoEncoding: container, codecs, speed settings,
 * pixel formats and colour tags. Each test fills in the settings, calls FfmpegArguments and looks
 * at the returned list, so no encoder is started. Position matters in that list, since an option
 * applies to the input or output that follows it; ValueAfter therefore searches from the end,
 * while std::find gives the first occurrence. The last test also compares the list with
 * PipedFramesOf, because both must describe the same raw frames.
 */
#include "host/output/video_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace host {
namespace {

using ::testing::Contains;

// The value of the last occurrence of key (output options follow the inputs').
std::string ValueAfter(const std::vector<std::string>& args, const std::string& key) {
  // In a reverse iterator, it - 1 is the element after the key in normal order. With -pix_fmt
  // rgb24 ... -pix_fmt yuv420p the result is yuv420p. A key that is absent, or is the last
  // argument and so has no value, gives an empty string.
  auto it = std::find(args.rbegin(), args.rend(), key);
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
  // The file: prefix keeps ffmpeg from reading the leading dash as an option. The ending .part7
  // tells it nothing about the container, which is why -f mp4 has to stand directly before the
  // name.
  EXPECT_EQ(args.back(), "file:-y.mp4.part7");
  EXPECT_EQ(args[args.size() - 3], "-f");
  EXPECT_EQ(args[args.size() - 2], "mp4");
  EXPECT_EQ(ValueAfter(args, "-video_size"), "160x120");
  EXPECT_EQ(ValueAfter(args, "-framerate"), "10");
  EXPECT_EQ(ValueAfter(args, "-ar"), "44100");
  // Descriptor 3 carries the pictures and descriptor 4 the sound, the same numbers the child
  // scripts of the pipe tests read from.
  EXPECT_THAT(args, Contains("pipe:3"));
  EXPECT_THAT(args, Contains("pipe:4"));
  EXPECT_THAT(args, Contains("+bitexact"));
}

// Lossless is a promise about the pictures: libx264rgb takes RGB directly and so avoids the
// rounding of a conversion to Y'CbCr. The sound is exact with alac and flac, but WebM gets
// libopus, which is lossy.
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

// The default keeps the settings every render had before there was a choice;
// the other levels move x264's preset and quality and VP9's effort and
// quality the stated way.
TEST(VideoEncoding, SpeedLevelsMapToEncoderPresetsAndQuality) {
  // A lower -crf means better quality, so x264 goes from 20 at fast over 18 to 16 at slow.
  // Lossless x264 keeps -qp 0 at each speed listed, and only the preset moves. For VP9, -b:v 0
  // makes -crf a pure quality target instead of one capped by a bitrate.
  const struct {
    VideoContainer container;
    bool lossless;
    EncoderSpeed speed;
    std::vector<std::string> codec;  // the arguments from -c:v up to the sound's codec
  } cases[] = {
      {VideoContainer::kMp4,
       false,
       EncoderSpeed::kDefault,
       {"libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kMp4,
       false,
       EncoderSpeed::kFast,
       {"libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kMp4,
       false,
       EncoderSpeed::kSlow,
       {"libx264", "-preset", "slow", "-crf", "16", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kMp4,
       true,
       EncoderSpeed::kDefault,
       {"libx264rgb", "-qp", "0", "-preset", "medium"}},
      {VideoContainer::kMp4,
       true,
       EncoderSpeed::kFast,
       {"libx264rgb", "-qp", "0", "-preset", "veryfast"}},
      {VideoContainer::kMkv,
       false,
       EncoderSpeed::kDefault,
       {"libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kMkv,
       false,
       EncoderSpeed::kSlow,
       {"libx264", "-preset", "slow", "-crf", "16", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kMkv,
       true,
       EncoderSpeed::kFast,
       {"ffv1", "-level", "3", "-pix_fmt", "bgr0"}},
      {VideoContainer::kWebm,
       false,
       EncoderSpeed::kDefault,
       {"libvpx-vp9", "-crf", "30", "-b:v", "0", "-pix_fmt", "yuv420p"}},
      {VideoContainer::kWebm,
       false,
       EncoderSpeed::kFast,
       {"libvpx-vp9", "-crf", "32", "-b:v", "0", "-pix_fmt", "yuv420p", "-cpu-used", "4"}},
      {VideoContainer::kWebm,
       true,
       EncoderSpeed::kSlow,
       {"libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp", "-cpu-used", "0"}},
  };
  for (const auto& c : cases) {
    VideoEncoding e;
    e.container = c.container;
    e.lossless = c.lossless;
    e.speed = c.speed;
    e.output_path = "out";
    const auto args = FfmpegArguments(e);
    const auto video = std::find(args.begin(), args.end(), "-c:v");
    const auto audio = std::find(args.begin(), args.end(), "-c:a");
    // The range below needs -c:v to come before -c:a; the other way round, building the vector
    // would be undefined. Should -c:a be missing, audio is the end of the list and the comparison
    // fails instead.
    ASSERT_TRUE(video != args.end() && audio > video);
    EXPECT_EQ(std::vector<std::string>(video + 1, audio), c.codec)
        << ::testing::PrintToString(args);
  }
}

// The pipe carries what the encoder is told it carries, tagged for how it
// was made: Y'CbCr by the height's matrix, 4:4:4 only for an odd side; RGB
// for lossless video.
TEST(VideoEncoding, PipedFramesAndColourTagsFollowTheSizeAndLossless) {
  // 1280x720 and 1280x718 sit on either side of the change of matrix and show that height decides,
  // not width. 4:2:0 keeps one colour sample for each 2x2 block, so a width of 333 or 1601 does
  // not divide evenly.
  const struct {
    OutputSize size;
    bool lossless;
    const char* input;   // the raw frames' -pix_fmt
    const char* output;  // the encoder's
    const char* matrix;
    const char* range;
  } cases[] = {
      {{1600, 1200}, false, "yuv420p", "yuv420p", "bt709", "tv"},
      {{1280, 720}, false, "yuv420p", "yuv420p", "bt709", "tv"},
      {{1280, 718}, false, "yuv420p", "yuv420p", "smpte170m", "tv"},
      {{640, 480}, false, "yuv420p", "yuv420p", "smpte170m", "tv"},
      {{333, 250}, false, "yuv444p", "yuv444p", "smpte170m", "tv"},
      {{1601, 1200}, false, "yuv444p", "yuv444p", "bt709", "tv"},
      {{1600, 1200}, true, "rgb24", "gbrp", "rgb", "pc"},  // VP9's planar RGB
  };
  for (const auto& c : cases) {
    VideoEncoding e;
    // WebM because its lossless arguments name an output format, gbrp. Lossless MP4 names none
    // between -c:v and -c:a, so ValueAfter would find the input's rgb24 there.
    e.container = VideoContainer::kWebm;
    e.size = c.size;
    e.lossless = c.lossless;
    e.output_path = "out";
    const auto args = FfmpegArguments(e);
    const std::string name = std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    // The first -pix_fmt describes the raw frames in the pipe, the last one what the encoder is to
    // store.
    const auto input = std::find(args.begin(), args.end(), "-pix_fmt");
    ASSERT_NE(input, args.end());
    EXPECT_EQ(input[1], c.input) << name;
    EXPECT_EQ(ValueAfter(args, "-pix_fmt"), c.output) << name;
    EXPECT_EQ(ValueAfter(args, "-colorspace"), c.matrix) << name;
    EXPECT_EQ(ValueAfter(args, "-color_range"), c.range) << name;
    const bool yuv_matrix = std::string(c.matrix) != "rgb";
    // For Y'CbCr one name serves as matrix, primaries and transfer. The matrix name rgb has no
    // such counterparts, so lossless video is tagged with bt709 primaries and the sRGB transfer
    // curve, iec61966-2-1.
    EXPECT_EQ(ValueAfter(args, "-color_primaries"), yuv_matrix ? c.matrix : "bt709") << name;
    EXPECT_EQ(ValueAfter(args, "-color_trc"), yuv_matrix ? c.matrix : "iec61966-2-1") << name;
    const PipedFrames piped = PipedFramesOf(e);
    EXPECT_EQ(piped.rgb, c.lossless) << name;
    if (!c.lossless) {
      // Comparing two truth values checks both directions: kBt709 must be set for bt709 and must
      // not be set for smpte170m.
      EXPECT_EQ(piped.yuv.matrix == YuvMatrix::kBt709, std::string(c.matrix) == "bt709") << name;
    }
  }
}

}  // namespace
}  // namespace host
