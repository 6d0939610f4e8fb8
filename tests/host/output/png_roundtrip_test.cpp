// The PNG writer's output read back by a decoder that is not ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/output/png_io.h"
#include "support/scratch_dir.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PngRoundTrip, AnIndependentDecoderReadsTheSamePixels) {
  // A folder of its own: suites running side by side must not share files.
  const q2::testing::ScratchDir dir;
  const std::string png = dir / "roundtrip.png", raw = dir / "roundtrip.rgb";
  std::string command;
  if (Have("ffmpeg")) {
    command = "ffmpeg -v error -y -i " + png + " -f rawvideo -pix_fmt rgb24 " + raw;
  } else if (Have("convert")) {
    command = "convert " + png + " -depth 8 rgb:" + raw;
  } else {
    GTEST_SKIP() << "neither ffmpeg nor ImageMagick's convert is installed";
  }
  // An odd size, every byte value in every channel.
  host::Image image{37, 23, 3, {}};
  for (int i = 0; i < image.width * image.height; ++i) {
    image.pixels.push_back(static_cast<uint8_t>(i));
    image.pixels.push_back(static_cast<uint8_t>(255 - i * 3));
    image.pixels.push_back(static_cast<uint8_t>(i * 101 + 7));
  }
  std::string error;
  ASSERT_TRUE(host::WritePng(png, image, error)) << error;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadAll(raw), image.pixels);
}

}  // namespace
