/*
 * Checks that PNG frames written by several workers are byte for byte what a single thread writes,
 * and that they appear under their final names in frame order. TestPicture makes the input, and
 * ExpectedPng runs it through ApplyFilter and WritePng directly to get the reference bytes. The
 * tests add pictures to a folder, call Finish, and compare the files or the error. The last test
 * covers the worker pool by itself.
 */
#include "host/output/png_frame_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "host/output/png_io.h"
#include "host/output/worker_pool.h"
#include "support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::ScratchDir;

// Frames that differ from each other and compress differently: a moving
// gradient with a patch of noise whose size changes with the frame.
pc::Picture TestPicture(int frame) {
  pc::Picture p;
  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(frame + 1);
  for (int y = 0; y < pc::Picture::kHeight; ++y) {
    for (int x = 0; x < pc::Picture::kWidth; ++x) {
      uint8_t* dot = p.rgb.data() + 3 * (y * pc::Picture::kWidth + x);
      dot[0] = static_cast<uint8_t>(x + frame * 7);
      dot[1] = static_cast<uint8_t>(y / 2);
      dot[2] = static_cast<uint8_t>((x ^ y) + frame);
      // The noise is 100 rows high and 0, 20, 40, 60 or 80 dots wide: frame 7 has 7 % 5 = 2, so 40
      // dots. Frames 0, 5, 10 and so on have none.
      if (x < 20 * (frame % 5) && y < 100) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator of this kind repeat after short
        // periods.
        dot[1] = static_cast<uint8_t>(seed >> 24);
      }
    }
  }
  return p;
}

// The bytes the one-threaded writer gives for frame i.
std::string ExpectedPng(const ScratchDir& dir, int frame, Look look, OutputSize size) {
  Image image{size.width, size.height, 3, {}};
  ApplyFilter(TestPicture(frame), look, size.width, size.height, image.pixels);
  const std::string path = dir / ("expected" + std::to_string(frame) + ".png");
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(WritePng(path, image, error)) << error;
  return ReadWholeFile(path);
}

TEST(PngFrameFolder, FilesAreTheOneThreadedWritersBytesForAnyNumberOfWorkers) {
  constexpr int kFrames = 12;
  const struct {
    Look look;
    OutputSize size;
  } looks[] = {{Look::kRaw, {320, 400}}, {Look::kCrt, {160, 120}}};
  for (const auto& l : looks) {
    // The reference files get a directory of their own, so that the entry count further down sees
    // only what the folder wrote.
    ScratchDir reference;
    std::vector<std::string> expected;
    for (int i = 0; i < kFrames; ++i) expected.push_back(ExpectedPng(reference, i, l.look, l.size));
    for (int workers : {1, 3, 8}) {
      ScratchDir dir;
      PngFrameFolder folder(dir.path().string(), l.size, l.look, workers);
      std::string error;
      for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(folder.Add(TestPicture(i), error)) << error;
      ASSERT_TRUE(folder.Finish(error)) << error;
      EXPECT_EQ(dir.Entries().size(), size_t{kFrames}) << "no temporary files are left";
      for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(ReadWholeFile(dir / FrameFileName(static_cast<uint64_t>(i))), expected[i])
            << "frame " << i << " with " << workers << " workers";
      }
    }
  }
}

// At any moment the finished names are frames 0 .. k-1: a frame is renamed
// only after every frame before it.
TEST(PngFrameFolder, FinishedFramesAreAlwaysARunFromTheFirst) {
  ScratchDir dir;
  PngFrameFolder folder(dir.path().string(), {320, 400}, Look::kRaw, 6);
  std::string error;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(folder.Add(TestPicture(i % 9), error)) << error;
    std::set<std::string> finished;
    for (const std::string& name : dir.Entries()) {
      if (name.ends_with(".png")) finished.insert(name);
    }
    // With n finished names, frames 0 to n-1 must all be among them, which leaves no room for a
    // gap. If frame 3 were renamed before frame 2, the set 0, 1, 3 would have size 3 and the
    // lookup of 2 would fail.
    for (size_t k = 0; k < finished.size(); ++k) {
      EXPECT_TRUE(finished.count(FrameFileName(k))) << "after frame " << i << ": " << k;
    }
  }
  ASSERT_TRUE(folder.Finish(error)) << error;
  EXPECT_EQ(dir.Entries().size(), 40u);
}

TEST(PngFrameFolder, AFailedFrameIsReportedByNameAndStopsTheRun) {
  for (int workers : {1, 4}) {
    ScratchDir dir;
    // This directory is never created, so every write fails. The message must still name frame 0
    // with four workers, whichever of them fails first.
    const std::string gone = dir / "gone";
    PngFrameFolder folder(gone, {32, 40}, Look::kRaw, workers);
    std::string error;
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i) ok = folder.Add(TestPicture(i), error);
    if (ok) ok = folder.Finish(error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write " + gone + "/frame_000000.png: No such file or directory")
        << workers << " workers";
    EXPECT_FALSE(folder.Add(TestPicture(0), error));
    EXPECT_FALSE(folder.Finish(error));
  }
}

TEST(WorkerPool, RunsEveryJobOnAWorkerOfItsOwnAndTheQueueBeforeItEnds) {
  std::atomic<int> done{0};
  std::atomic<bool> bad_worker{false};
  {
    // The pool ends with this block, and its destructor has to run the jobs still queued. The
    // counters are declared outside because the jobs refer to them until then.
    WorkerPool pool(4);
    EXPECT_EQ(pool.size(), 4);
    for (int i = 0; i < 200; ++i) {
      pool.Submit([&](int worker) {
        if (worker < 0 || worker >= 4) bad_worker = true;
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 200);
  EXPECT_FALSE(bad_worker.load());
  EXPECT_EQ(WorkerCount(3), 3);
  EXPECT_GE(WorkerCount(0), 1);
}

}  // namespace
}  // namespace host
