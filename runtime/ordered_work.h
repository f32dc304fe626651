#pragma once
// Jobs run on a pool of threads and collected in the order they were given:
// the stream coders cut their data into independent pieces, let the pool work
// on several at once and hand the results on in order. Jobs touch only their
// own piece; everything that must stay in order (output, trace lines) is done
// by the thread that collects them.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

class OrderedWork {
 public:
  explicit OrderedWork(uint32_t threads);
  ~OrderedWork();  // jobs not started yet are dropped; running ones are waited for
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  void Submit(std::function<void()> job);
  // Waits until the oldest job not collected yet is done and drops it from the
  // queue; false when there is none.
  bool CollectOldest();
  uint32_t Threads() const { return static_cast<uint32_t>(workers_.size()); }

 private:
  struct Job {
    std::function<void()> run;
    bool started = false;
    bool done = false;
  };
  void WorkerLoop();

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The processors this process may run on (at least 1).
uint32_t ProcessorCount();

// VEL_THREADS in the environment, for benchmarks and tests only: the thread
// count every pool of the process is to use whatever the size of its work
// (1: none, everything on the calling thread). False when it is not set.
bool ForcedThreads(uint32_t& threads);

}  // namespace vel
