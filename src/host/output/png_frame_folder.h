#pragma once
// The numbered PNG frames of a DIR/ render, filtered and compressed on a pool
// of workers. Each file is written as frame_NNNNNN.png.part and renamed in
// frame order once it and every frame before it are complete, so the folder
// holds a run of whole frames from the first at any moment, as a writer on
// one thread leaves it. The bytes of every file do not depend on the number
// of workers.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/run/display_filter.h"
#include "host/run/host_options.h"
#include "pc/vga_scanout.h"

namespace host {

class WorkerPool;

// The file name of frame `index` inside the folder ("frame_000042.png").
std::string FrameFileName(uint64_t index);

class PngFrameFolder {
 public:
  // workers: 1 filters and writes each frame on the caller's thread.
  PngFrameFolder(std::string folder, OutputSize size, Look look, int workers);
  PngFrameFolder(const PngFrameFolder&) = delete;
  PngFrameFolder& operator=(const PngFrameFolder&) = delete;
  ~PngFrameFolder();  // waits for the frames in hand

  // Takes the next frame; waits while as many frames as twice the workers
  // are in hand. False once a frame has failed (error: the first failure).
  bool Add(const pc::Picture& picture, std::string& error);
  // Waits for every frame; false with the first failure.
  bool Finish(std::string& error);
  uint64_t frames() const { return next_index_; }

 private:
  struct Worker {
    DisplayFilter filter;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> png;
  };

  // Filters, compresses and writes one frame under its temporary name; the
  // reason in error on failure.
  bool WriteFrame(Worker& worker, const pc::Picture& picture, uint64_t index, std::string& error);
  void Done(uint64_t index, bool ok, const std::string& error);
  void RenameCompleted();  // with mutex_ held
  // Waits for the frames in hand and gives the failure.
  bool Failed(std::unique_lock<std::mutex>& lock, std::string& error);

  std::string folder_;
  OutputSize size_;
  Look look_;
  size_t max_in_hand_;
  std::vector<Worker> workers_;
  std::unique_ptr<WorkerPool> pool_;  // null with one worker
  uint64_t next_index_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<bool> written_;  // from frame renamed_ on: written under its temporary name
  uint64_t renamed_ = 0;      // frames renamed to their final names
  size_t in_hand_ = 0;        // frames added and not yet written or failed
  std::string error_;         // the failure of the earliest failed frame
  uint64_t error_index_ = 0;
};

}  // namespace host
