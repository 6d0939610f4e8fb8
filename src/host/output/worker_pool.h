#pragma once
// A fixed set of worker threads taking jobs from one queue in the order they
// were given. Each job is told which worker runs it, so callers can keep
// scratch state per worker (a filter's tables, an encoder's buffers) without
// locking. Used only by the offline writers; results are put back in order
// by their callers, so the output never depends on which worker ran what.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Worker threads for a render: `requested` when it is 1 or more, otherwise
// one per core.
int WorkerCount(int requested);

class WorkerPool {
 public:
  using Job = std::function<void(int worker)>;

  explicit WorkerPool(int workers);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();  // runs the jobs still queued, then joins

  int size() const { return static_cast<int>(threads_.size()); }
  void Submit(Job job);

 private:
  void Run(int worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace host
