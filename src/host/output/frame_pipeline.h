#pragma once
// The video render's frames on their way to the encoder. The caller (the
// machine's thread) hands over each scanout with its sound and goes on with
// the next frame while the look is applied on worker threads and a writer
// thread hands the finished frames, in order, to the output (the encoder's
// pipe). A scanout equal to the one before it (the picture often stands
// while the raytracer waits for its deadline) is not filtered again: its
// frame is the previous one's bytes. What reaches the output does not depend
// on the number of workers or on timing; with one worker everything runs on
// the caller's thread, one frame after the other. The workers also convert
// the pictures to the encoder's Y'CbCr when the pipeline is given a format.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/output/yuv_frames.h"
#include "host/run/display_filter.h"
#include "host/run/host_options.h"
#include "pc/vga_scanout.h"

namespace host {

class WorkerPool;

// Receives the finished frames in order, on the writer thread: each frame's
// sound, then its picture at the pipeline's size (RGB888, row-major; or
// planar Y'CbCr, RgbToYuv, when the pipeline has a format).
class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  virtual void Audio(const std::vector<int16_t>& samples) = 0;
  virtual bool Video(const std::vector<uint8_t>& frame, std::string& error) = 0;
};

class FramePipeline {
 public:
  // Frames filtered at once. The encoder takes a full-size frame in the time
  // a worker filters several, so more filters in flight only hold memory.
  static constexpr int kMaxFilterWorkers = 4;

  // yuv: the frames' Y'CbCr format; none: RGB.
  FramePipeline(OutputSize size, Look look, int workers, FrameOutput& output,
                std::optional<YuvFormat> yuv = std::nullopt);
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;
  ~FramePipeline();  // Stop

  // Takes the next frame; waits while every frame buffer is in use. False
  // once the output has failed (error: its failure).
  bool Submit(const pc::Picture& picture, const std::vector<int16_t>& audio, std::string& error);
  // Waits until every frame has reached the output; false with its failure.
  bool Finish(std::string& error);
  // Drops the frames not yet written and ends the threads.
  void Stop();

  uint64_t frames() const { return submitted_; }
  uint64_t reused() const { return reused_; }  // frames equal to the one before

 private:
  struct Slot {
    enum class State { kFree, kFiltering, kReady };
    State state = State::kFree;
    bool repeat = false;  // the picture equals the previous frame's
    pc::Picture picture;
    std::vector<int16_t> audio;
    std::vector<uint8_t> frame;  // as the output takes it
  };

  // The picture's frame for the output, on worker's filter and scratch.
  void Make(const pc::Picture& picture, size_t worker, std::vector<uint8_t>& frame);
  bool SubmitInline(const pc::Picture& picture, const std::vector<int16_t>& audio, bool repeat,
                    std::string& error);
  void Write();  // the writer thread

  OutputSize size_;
  Look look_;
  FrameOutput& output_;
  std::optional<YuvFormat> yuv_;
  std::vector<DisplayFilter> filters_;         // one per worker
  std::vector<std::vector<uint8_t>> scratch_;  // one per worker: its RGB before conversion
  std::vector<Slot> slots_;
  std::vector<uint8_t> last_frame_;  // the last frame written
  pc::Picture previous_;             // the last picture submitted
  uint64_t submitted_ = 0;
  uint64_t reused_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t written_ = 0;   // frames handed to the output
  bool closing_ = false;   // no more frames come
  bool stopping_ = false;  // drop what is left
  bool failed_ = false;
  std::string error_;
  std::unique_ptr<WorkerPool> pool_;  // null with one worker
  std::thread writer_;
};

}  // namespace host
