/*
 * Turns pictures into numbered PNG files, with several frames in work at once but their final
 * names given in order. Add numbers a frame and runs WriteFrame on it, inline or as a pool job;
 * Done then records the result and lets RenameCompleted move the finished run forward. mutex_
 * guards the counts, the written flags and the error, while filtering, compressing and writing
 * happen outside it. Add changes next_index_ without the lock, so it must be called from one
 * thread.
 */
#include "host/output/png_frame_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/output/memory_budget.h"
#include "host/output/png_io.h"
#include "host/output/worker_pool.h"

namespace host {

// Six digits are a minimum: frame 1234567 becomes frame_1234567.png, which no longer sorts by name
// after the shorter ones.
std::string FrameFileName(uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

PngFrameFolder::PngFrameFolder(std::string folder, OutputSize size, Look look, int workers)
    : folder_(std::move(folder)),
      size_(size),
      look_(look),
      max_in_hand_(2 * static_cast<size_t>(workers < 1 ? 1 : workers)),
      workers_(static_cast<size_t>(workers < 1 ? 1 : workers)) {
  if (workers > 1) pool_ = std::make_unique<WorkerPool>(workers);
}

// Members are destroyed in reverse order, so mutex_ and the flags would go before pool_ while jobs
// still use them. The pool is therefore ended here by hand.
PngFrameFolder::~PngFrameFolder() {
  pool_.reset();  // runs the jobs in hand; they refer to this object
}

bool PngFrameFolder::WriteFrame(Worker& worker, const pc::Picture& picture, uint64_t index,
                                std::string& error) {
  worker.filter.Apply(picture, look_, size_.width, size_.height, worker.rgb);
  Image image{size_.width, size_.height, 3, {}};
  // The buffer is lent to the image and taken back after encoding, which avoids a copy and keeps
  // its memory for the worker's next frame.
  image.pixels.swap(worker.rgb);
  const bool encoded = EncodePng(image, worker.png, error);
  image.pixels.swap(worker.rgb);
  const std::string path = folder_ + "/" + FrameFileName(index) + ".part";
  return encoded && WriteFileBytes(path, worker.png, error);
}

bool PngFrameFolder::Add(const pc::Picture& picture, std::string& error) {
  const uint64_t index = next_index_++;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!error_.empty()) return Failed(lock, error);
  ++in_hand_;
  written_.push_back(false);
  if (!pool_) {
    // Done locks the same mutex, so holding it here would deadlock.
    lock.unlock();
    std::string reason;
    const bool ok = WriteFrame(workers_[0], picture, index, reason);
    Done(index, ok, reason);
    lock.lock();
  } else {
    // The job may run after Add has returned, when the caller may already have changed its
    // picture.
    auto copy = std::make_shared<pc::Picture>(picture);
    pool_->Submit([this, copy, index](int worker) {
      std::string reason;
      bool ok = false;
      try {
        ok = WriteFrame(workers_[static_cast<size_t>(worker)], *copy, index, reason);
      } catch (const std::bad_alloc&) {
        reason = kOutOfMemory;
      }
      Done(index, ok, reason);
    });
    // Waiting releases the lock, which Done needs to lower the count. With 4 workers the limit is
    // 8, so Add returns with at most 7 frames in hand, or on an error.
    changed_.wait(lock, [this] { return in_hand_ < max_in_hand_ || !error_.empty(); });
  }
  if (!error_.empty()) return Failed(lock, error);
  return true;
}

bool PngFrameFolder::Failed(std::unique_lock<std::mutex>& lock, std::string& error) {
  // The frames in hand finish first, so the failure named is the earliest
  // frame's, whichever worker failed first.
  changed_.wait(lock, [this] { return in_hand_ == 0; });
  error = error_;
  return false;
}

void PngFrameFolder::Done(uint64_t index, bool ok, const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count falls under the same lock as the renaming, so whoever sees it reach zero also sees
    // the renames and their errors.
    --in_hand_;
    if (ok) {
      // written_ starts at frame renamed_: with 5 frames renamed, frame 7 is entry 2. Add appended
      // the entry, and it can't be popped before it is set here.
      written_[static_cast<size_t>(index - renamed_)] = true;
      RenameCompleted();
    } else if (error_.empty() || index < error_index_) {
      error_ = "cannot write " + folder_ + "/" + FrameFileName(index) + ": " + reason;
      error_index_ = index;
    }
  }
  changed_.notify_all();
}

void PngFrameFolder::RenameCompleted() {
  // Stops at the first gap: if frame 3 is done before frame 2, both are renamed when 2 completes.
  // After an error nothing more is renamed.
  while (!written_.empty() && written_.front() && error_.empty()) {
    const std::string path = folder_ + "/" + FrameFileName(renamed_);
    const std::string temp = path + ".part";
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      error_ = "cannot write " + path + ": " + std::strerror(errno);
      error_index_ = renamed_;
      return;
    }
    written_.pop_front();
    ++renamed_;
  }
}

bool PngFrameFolder::Finish(std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return in_hand_ == 0; });
  if (!error_.empty()) return Failed(lock, error);
  return true;
}

}  // namespace host
