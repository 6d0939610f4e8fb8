// The colours of a lossy video: the file names its matrix, primaries,
// transfer and range, and its pictures decoded the way the file says give
// back the PNG still of the same moment, where decoding them with the other
// matrix would not.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "host/output/png_io.h"
#include "support/run_process.h"

namespace host {
namespace {

using testing::HaveTool;
using testing::ProcessResult;
using testing::Render;
using testing::RunProcess;
using testing::ScratchDir;

// The rings over the ground plane: large areas of saturated colour.
const std::vector<std::string> kMoment = {"--from", "10.95", "--to", "11"};

std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), kMoment.begin(), kMoment.end());
  return args;
}

// The video stream's entries, by name.
std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  const ProcessResult r = RunProcess(
      {"/usr/bin/env", "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
       "stream=pix_fmt,color_space,color_primaries,color_transfer,color_range", "-of",
       "default=nw=1", path});
  std::map<std::string, std::string> entries;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

TEST(VideoColour, EveryVideoNamesItsColours) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::map<std::string, std::string> entries;
  } cases[] = {
      {"hd.mp4",
       {"--size", "1600x1200"},
       {{"pix_fmt", "yuv420p"},
        {"color_space", "bt709"},
        {"color_primaries", "bt709"},
        {"color_transfer", "bt709"},
        {"color_range", "tv"}}},
      {"hd.webm",
       {"--size", "1280x720"},
       {{"pix_fmt", "yuv420p"}, {"color_space", "bt709"}, {"color_range", "tv"}}},
      {"sd.mkv",
       {"--size", "640x480"},
       {{"pix_fmt", "yuv420p"},
        {"color_space", "smpte170m"},
        {"color_primaries", "smpte170m"},
        {"color_transfer", "smpte170m"},
        {"color_range", "tv"}}},
      // Blended frames take the same way.
      {"shutter.mp4",
       {"--size", "640x480", "--shutter"},
       {{"pix_fmt", "yuv420p"}, {"color_space", "smpte170m"}, {"color_range", "tv"}}},
      // 4:2:0 cannot hold an odd side: every pixel keeps its chroma.
      {"odd.mp4",
       {"--size", "333x251"},
       {{"pix_fmt", "yuv444p"}, {"color_space", "smpte170m"}, {"color_range", "tv"}}},
      // Lossless stays RGB, and says so.
      {"exact.mkv",
       {"--size", "320x240", "--lossless"},
       {{"pix_fmt", "bgr0"},
        {"color_space", "gbr"},
        {"color_primaries", "bt709"},
        {"color_transfer", "iec61966-2-1"},
        {"color_range", "pc"}}},
      {"exact.mp4",
       {"--size", "320x240", "--lossless"},
       {{"pix_fmt", "gbrp"}, {"color_space", "gbr"}}},
  };
  ScratchDir out;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--render", out / c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult r = Render(Args(args));
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    const std::map<std::string, std::string> got = ProbeVideo(out / c.name);
    for (const auto& [key, value] : c.entries) {
      EXPECT_EQ(got.count(key) ? got.at(key) : "(none)", value) << c.name << " " << key;
    }
  }
}

// Root mean square difference of the channels of the pixels that are
// strongly coloured in want (a channel at least 96 above another), where the
// two matrices differ most; the share of such pixels.
struct Difference {
  double rmse = 0;
  double share = 0;
};
Difference SaturatedDifference(const Image& want, const Image& got) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 2 < want.pixels.size(); i += 3) {
    const uint8_t* p = &want.pixels[i];
    if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 96) continue;
    for (size_t c = 0; c < 3; ++c) {
      const double d = double(want.pixels[i + c]) - double(got.pixels[i + c]);
      sum += d * d;
    }
    n += 3;
  }
  return {n ? std::sqrt(sum / double(n)) : 0, double(n) / double(want.pixels.size())};
}

// The encoder's losses on these pictures stay near 3 levels; decoded with
// the other matrix they come to 4 (standard definition) and 7 (high).
constexpr double kBound = 3.5;

TEST(VideoColour, DecodedAsTaggedTheVideoShowsTheStillOfTheSameMoment) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir out;
  for (const char* size : {"1600x1200", "640x480"}) {
    const std::string video = out / (std::string(size) + ".mp4");
    const std::string still = out / (std::string(size) + ".png");
    ASSERT_EQ(Render(Args({"--render", video, "--size", size})).exit_code, 0);
    ASSERT_EQ(Render(Args({"--render", still, "--size", size})).exit_code, 0);
    Image want;
    std::string error;
    ASSERT_TRUE(ReadPng(still, want, error)) << error;
    // What the file says, or else what a player assumes: BT.709 from 720
    // lines, limited range.
    const std::map<std::string, std::string> tags = ProbeVideo(video);
    const std::string space = tags.count("color_space") ? tags.at("color_space") : "unknown";
    const bool hd = want.height >= 720;
    const bool bt709 = space == "bt709" || (space == "unknown" && hd);
    const std::string range =
        tags.count("color_range") && tags.at("color_range") == "pc" ? "pc" : "tv";
    Difference as_tagged, other;
    for (bool right : {true, false}) {
      const std::string matrix = (bt709 == right) ? "bt709" : "bt601";
      const std::string last = out / ("last_" + matrix + ".png");
      const ProcessResult decode =
          RunProcess({"/usr/bin/env", "ffmpeg", "-v", "error", "-y", "-i", video, "-vf",
                      "scale=in_color_matrix=" + matrix + ":in_range=" + range, "-pix_fmt", "rgb24",
                      "-update", "1", last});
      ASSERT_EQ(decode.exit_code, 0) << decode.err;
      Image got;
      ASSERT_TRUE(ReadPng(last, got, error)) << error;
      ASSERT_EQ(got.pixels.size(), want.pixels.size());
      (right ? as_tagged : other) = SaturatedDifference(want, got);
    }
    EXPECT_GT(as_tagged.share, 0.01) << size << ": too little colour to tell the matrices apart";
    EXPECT_LT(as_tagged.rmse, kBound) << size << " decoded as " << space;
    EXPECT_GT(other.rmse, kBound) << size << ": the bound would not see a mix-up";
  }
}

}  // namespace
}  // namespace host
