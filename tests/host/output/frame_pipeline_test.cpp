/*
 * Checks that pictures filtered by one or several workers reach the output in the order they were
 * submitted, each with its own sound. Picture and Sound build frames that can be told apart by
 * number, and Recorder takes the place of the output, keeping what arrives or failing on demand.
 * Each test submits frames, ends the run by Finish, Stop or a failure, and then looks at what
 * Recorder kept.
 */
#include "host/output/frame_pipeline.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <utility>

namespace host {
namespace {

// A picture per id: a gradient that moves with the id.
pc::Picture Picture(int id) {
  pc::Picture p;
  // The sum wraps at 256, so id 9 starts at 279 - 256 = 23; ids below 256 still give different
  // pictures because 31 is odd.
  for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = static_cast<uint8_t>(i / 7 + id * 31);
  return p;
}

std::vector<int16_t> Sound(int frame) {
  // Length and value both mark the frame: frames 0, 1 and 2 get 20, 22 and 24 samples, so lost or
  // swapped sound shows up.
  return std::vector<int16_t>(static_cast<size_t>(2 * (10 + frame % 3)),
                              static_cast<int16_t>(frame));
}

// Keeps what reached it; fails from frame fail_at on when set.
class Recorder final : public FrameOutput {
 public:
  explicit Recorder(int fail_at = -1) : fail_at_(fail_at) {}
  void Audio(const std::vector<int16_t>& samples) override {
    std::lock_guard<std::mutex> lock(mutex_);
    audio.push_back(samples);
  }
  bool Video(const std::vector<uint8_t>& rgb, std::string& error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the picture is stored: with fail_at 5, five pictures are kept and the sixth
    // call fails. The default of -1 turns this off.
    if (fail_at_ >= 0 && static_cast<int>(video.size()) >= fail_at_) {
      error = "the encoder went away";
      return false;
    }
    video.push_back(rgb);
    return true;
  }
  std::vector<std::vector<int16_t>> audio;
  std::vector<std::vector<uint8_t>> video;

 private:
  int fail_at_;
  std::mutex mutex_;
};

// Standing pictures between changes, as while the raytracer waits, and a
// picture that comes back after others.
const std::vector<int> kSequence = {0, 0, 1, 2, 2, 2, 3, 0, 0, 4, 5, 5, 6, 7, 8, 8, 9, 1, 1, 1};

// RGB, and converted to Y'CbCr on the workers.
TEST(FramePipeline, OutputIsEachPictureFilteredInOrderForAnyNumberOfWorkers) {
  const OutputSize size{200, 150};
  const std::optional<YuvFormat> formats[] = {std::nullopt,
                                              YuvFormat{YuvMatrix::kBt601, ChromaLayout::k420}};
  for (const auto& [look, yuv] :
       {std::pair{Look::kCrt, formats[0]}, std::pair{Look::kRaw, formats[0]},
        std::pair{Look::kCrt, formats[1]}}) {
    std::vector<std::vector<uint8_t>> expected;
    for (int id : kSequence) {
      expected.emplace_back();
      ApplyFilter(Picture(id), look, size.width, size.height, expected.back());
      if (yuv) {
        std::vector<uint8_t> converted;
        RgbToYuv(expected.back().data(), size.width, size.height, *yuv, converted);
        expected.back() = converted;
      }
    }
    for (int workers : {1, 2, 4, 16}) {
      Recorder out;
      FramePipeline pipeline(size, look, workers, out, yuv);
      std::string error;
      for (size_t i = 0; i < kSequence.size(); ++i) {
        ASSERT_TRUE(pipeline.Submit(Picture(kSequence[i]), Sound(static_cast<int>(i)), error))
            << error;
      }
      ASSERT_TRUE(pipeline.Finish(error)) << error;
      ASSERT_EQ(out.video.size(), kSequence.size()) << workers << " workers";
      for (size_t i = 0; i < kSequence.size(); ++i) {
        EXPECT_TRUE(out.video[i] == expected[i]) << "frame " << i << ", " << workers << " workers";
        EXPECT_EQ(out.audio[i], Sound(static_cast<int>(i))) << "frame " << i;
      }
      // Repeats of the direct predecessor: one each in the two 0 0 pairs, 5 5 and 8 8, and two
      // each in 2 2 2 and 1 1 1. A picture that returns after others does not count.
      EXPECT_EQ(pipeline.reused(), 8u) << "pictures equal to the one before";
    }
  }
}

TEST(FramePipeline, AnOutputFailureStopsTheRunWithItsMessage) {
  for (int workers : {1, 3}) {
    Recorder out(5);
    FramePipeline pipeline({64, 48}, Look::kCrt, workers, out);
    std::string error;
    bool ok = true;
    // The failure may come back from a later Submit or, if all 200 frames were accepted, from
    // Finish.
    for (int i = 0; i < 200 && ok; ++i) ok = pipeline.Submit(Picture(i), Sound(i), error);
    if (ok) ok = pipeline.Finish(error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "the encoder went away") << workers << " workers";
    EXPECT_EQ(out.video.size(), 5u);
    EXPECT_FALSE(pipeline.Finish(error));
  }
}

TEST(FramePipeline, StopDropsTheFramesInHandAndEnds) {
  Recorder out;
  FramePipeline pipeline({320, 240}, Look::kCrt, 4, out);
  std::string error;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(pipeline.Submit(Picture(i), Sound(i), error)) << error;
  pipeline.Stop();
  // How many frames got through before Stop depends on timing, so only the upper bound is fixed.
  EXPECT_LE(out.video.size(), 12u);
  EXPECT_FALSE(pipeline.Submit(Picture(0), Sound(0), error));
  EXPECT_FALSE(pipeline.Finish(error));
}

}  // namespace
}  // namespace host
