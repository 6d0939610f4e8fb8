#include "host/output/ffmpeg_pipe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "support/run_process.h"

namespace host {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDir;

TEST(FfmpegPipe, MissingProgramSaysSoInOneLine) {
  FfmpegPipe pipe;
  std::string error;
  EXPECT_FALSE(pipe.Start({"q2-no-such-encoder"}, error));
  EXPECT_THAT(error, HasSubstr("q2-no-such-encoder not found"));
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(FfmpegPipe, FailingChildReportsItsStatusAndLastMessage) {
  FfmpegPipe pipe;
  std::string error;
  ASSERT_TRUE(pipe.Start(
      {"sh", "-c", "echo 'reading input' >&2; echo 'Unknown encoder' >&2; exit 3"}, error))
      << error;
  const std::vector<uint8_t> frame(4 << 20, 7);  // more than a pipe holds
  const int16_t audio[4] = {1, 2, 3, 4};
  pipe.QueueAudio(audio, 4);
  bool ok = pipe.WriteVideo(frame.data(), frame.size(), error);
  if (ok) ok = pipe.Finish(error);
  EXPECT_FALSE(ok);
  EXPECT_THAT(error, HasSubstr("sh failed (exit status 3): Unknown encoder"));
}

// An encoder may want sound before it takes the next picture: a writer that
// pushed the whole frame before any audio would wait forever here.
TEST(FfmpegPipe, ChildThatReadsSoundFirstGetsEverything) {
  ScratchDir dir;
  const std::string script = "head -c 40000 <&4 > '" + dir / "a" + "' && cat <&3 > '" + dir / "v" +
                             "' && cat <&4 >> '" + dir / "a" + "'";
  FfmpegPipe pipe;
  std::string error;
  ASSERT_TRUE(pipe.Start({"sh", "-c", script}, error)) << error;
  const std::vector<uint8_t> frame(3 << 20, 1);
  const std::vector<int16_t> audio(40000, -2);  // 80000 bytes per frame
  for (int i = 0; i < 3; ++i) {
    pipe.QueueAudio(audio.data(), audio.size());
    ASSERT_TRUE(pipe.WriteVideo(frame.data(), frame.size(), error)) << error;
  }
  ASSERT_TRUE(pipe.Finish(error)) << error;
  EXPECT_EQ(std::filesystem::file_size(dir / "v"), 3 * frame.size());
  EXPECT_EQ(std::filesystem::file_size(dir / "a"), 3 * audio.size() * 2);
}

// No wait is without a limit: a child that takes nothing and says nothing
// is stopped after the stall limit; one that has said something, a second
// after it stops taking; a stop flag ends any wait.
TEST(FfmpegPipe, ChildThatStopsTakingIsEndedWithinItsLimit) {
  const std::vector<uint8_t> frame(4 << 20, 7);  // more than a pipe holds
  volatile std::sig_atomic_t stop = 0;
  const struct {
    const char* name;
    std::string script;
    bool stop_flag;
    std::string error;
  } cases[] = {
      {"silent", "exec sleep 60", false, "sh took nothing for 1 s and was stopped"},
      {"reports", "echo 'Disk full: No space left on device' >&2; exec sleep 60", false,
       "sh failed: Disk full: No space left on device"},
      // The reason is on the line before one that leaves it out.
      {"reports on two lines",
       "printf 'Could not write header: No space left on device\\nError initializing output "
       "stream 0:1 -- \\n' >&2; exec sleep 60",
       false, "sh failed: Could not write header: No space left on device"},
      {"stopped", "exec sleep 60", true, "interrupted"},
  };
  for (const auto& c : cases) {
    FfmpegPipe pipe;
    pipe.SetStallLimit(std::chrono::seconds(c.stop_flag ? 60 : 1));
    stop = c.stop_flag ? 1 : 0;
    pipe.StopOn(&stop);
    std::string error;
    ASSERT_TRUE(pipe.Start({"sh", "-c", c.script}, error)) << error;
    // The message tells which limit ended the wait; the child itself would
    // sleep for a minute.
    EXPECT_FALSE(pipe.WriteVideo(frame.data(), frame.size(), error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace host
