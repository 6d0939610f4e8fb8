/*
 * Turns pictures into output frames, filtered and optionally converted to YUV, and hands them with
 * their sound to a FrameOutput in submission order. With several workers, Submit fills a ring of
 * slots, pool tasks filter them in any order, and one writer thread takes them strictly in turn;
 * with one worker or fewer, everything runs inside Submit. The mutex guards slot states, counters
 * and flags, while a slot's contents belong to whichever side its state names. The first failure
 * sticks, and after Finish or Stop no more pictures are accepted.
 */
#include "host/output/frame_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/output/memory_budget.h"
#include "host/output/worker_pool.h"

namespace host {
namespace {

// Frame buffers beyond the ones being filtered: the one the writer hands
// over and the one the machine fills next.
constexpr int kSpareSlots = 2;

}  // namespace

FramePipeline::FramePipeline(OutputSize size, Look look, int workers, FrameOutput& output,
                             std::optional<YuvFormat> yuv)
    : size_(size), look_(look), output_(output), yuv_(yuv) {
  const int filter_workers = std::clamp(workers, 1, kMaxFilterWorkers);
  filters_.resize(static_cast<size_t>(filter_workers));
  if (yuv_) scratch_.resize(static_cast<size_t>(filter_workers));
  if (workers <= 1) return;
  // Sized once, before any thread starts: tasks and the writer keep references into this vector.
  // Empty slots mean inline mode.
  slots_.resize(static_cast<size_t>(filter_workers + kSpareSlots));
  pool_ = std::make_unique<WorkerPool>(filter_workers);
  writer_ = std::thread([this] { Write(); });
}

FramePipeline::~FramePipeline() {
  Stop();
}

void FramePipeline::Make(const pc::Picture& picture, size_t worker, std::vector<uint8_t>& frame) {
  if (!yuv_) {
    filters_[worker].Apply(picture, look_, size_.width, size_.height, frame);
    return;
  }
  std::vector<uint8_t>& rgb = scratch_[worker];
  filters_[worker].Apply(picture, look_, size_.width, size_.height, rgb);
  RgbToYuv(rgb.data(), size_.width, size_.height, *yuv_, frame);
}

bool FramePipeline::SubmitInline(const pc::Picture& picture, const std::vector<int16_t>& audio,
                                 bool repeat, std::string& error) {
  if (failed_ || stopping_) {
    error = failed_ ? error_ : "the frame pipeline was stopped";
    return false;
  }
  if (!repeat) Make(picture, 0, last_frame_);
  output_.Audio(audio);
  if (!output_.Video(last_frame_, error_)) {
    failed_ = true;
    error = error_;
    return false;
  }
  ++written_;
  return true;
}

bool FramePipeline::Submit(const pc::Picture& picture, const std::vector<int16_t>& audio,
                           std::string& error) {
  // The first picture can never be a repeat, as there is no finished frame to send again.
  const bool repeat = submitted_ > 0 && previous_.rgb == picture.rgb;
  if (repeat) ++reused_;
  if (!repeat) previous_ = picture;
  if (slots_.empty()) {
    ++submitted_;
    return SubmitInline(picture, audio, repeat, error);
  }
  // Picture n uses slot n modulo the ring size: with 4 workers there are 6 slots, so picture 6
  // waits here until picture 0 has been written.
  Slot& slot = slots_[submitted_ % slots_.size()];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slot.state == Slot::State::kFree || failed_ || stopping_; });
    if (failed_ || stopping_) {
      error = failed_ ? error_ : "the frame pipeline was stopped";
      return false;
    }
  }
  // A free slot is the caller's alone until its state changes.
  slot.repeat = repeat;
  slot.audio = audio;
  if (!repeat) slot.picture = picture;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeat skips the pool; its slot's frame stays stale, and the writer sends last_frame_
    // again instead.
    slot.state = repeat ? Slot::State::kReady : Slot::State::kFiltering;
    ++submitted_;
  }
  changed_.notify_all();
  if (!repeat) {
    pool_->Submit([this, &slot](int worker) {
      bool filtered = true;
      try {
        Make(slot.picture, static_cast<size_t>(worker), slot.frame);
      } catch (const std::bad_alloc&) {
        filtered = false;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (filtered) {
          slot.state = Slot::State::kReady;
        } else if (!failed_) {
          // The slot stays in kFiltering, so the writer cannot pass it; it waits there until Stop,
          // while Submit and Finish wake on failed_.
          failed_ = true;
          error_ = kOutOfMemory;
        }
      }
      changed_.notify_all();
    });
  }
  return true;
}

void FramePipeline::Write() {
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || slots_[written_ % slots_.size()].state == Slot::State::kReady ||
               (closing_ && written_ == submitted_);
      });
      if (stopping_ || written_ == submitted_) return;
      slot = &slots_[written_ % slots_.size()];
    }
    // Done without the lock, since a ready slot is the writer's alone. The swap leaves the slot an
    // older buffer to refill and keeps this frame for any repeats that follow.
    if (!slot->repeat) std::swap(slot->frame, last_frame_);
    std::string error;
    bool ok = false;
    try {
      output_.Audio(slot->audio);
      ok = output_.Video(last_frame_, error);
    } catch (const std::bad_alloc&) {
      // An exception leaving the thread would terminate the process, so it becomes an ordinary
      // failure.
      error = kOutOfMemory;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ok) {
        failed_ = true;
        error_ = error;
      } else {
        slot->state = Slot::State::kFree;
        ++written_;
      }
    }
    changed_.notify_all();
    if (!ok) return;
  }
}

bool FramePipeline::Finish(std::string& error) {
  bool ok = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return written_ == submitted_ || failed_ || stopping_; });
    // Decided before Stop below sets stopping_, which would make every run look stopped.
    ok = !failed_ && !stopping_;
    if (!ok) error = failed_ ? error_ : "the frame pipeline was stopped";
  }
  Stop();
  return ok;
}

void FramePipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // The mutex must be free by now: the writer and the remaining tasks need it to end. A second
  // call does no harm, as the thread is joined only once.
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  pool_.reset();  // the filters in hand finish; they refer to the slots
}

}  // namespace host
