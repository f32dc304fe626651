/*
 * Worker threads take the oldest unstarted job from a shared queue and run it outside the lock,
 * while CollectOldest removes finished jobs strictly from the front. One mutex guards the queue,
 * the job flags and stopping_.
 */
#include "runtime/ordered_work.h"

namespace vel {

OrderedWork::OrderedWork(uint32_t threads) {
  for (uint32_t i = 0; i < threads; ++i) workers_.emplace_back(&OrderedWork::WorkerLoop, this);
}

OrderedWork::~OrderedWork() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void OrderedWork::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(Job{std::move(job)});
  }
  work_.notify_one();
}

bool OrderedWork::CollectOldest() {
  std::unique_lock<std::mutex> guard(lock_);
  if (queue_.empty()) return false;
  // Needs at least one worker, or the wait for a queued job never ends.
  done_.wait(guard, [&] { return queue_.front().done; });
  queue_.pop_front();
  return true;
}

void OrderedWork::WorkerLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    Job* next = nullptr;
    work_.wait(guard, [&] {
      if (stopping_) return true;
      for (Job& job : queue_)
        if (!job.started) {
          next = &job;
          return true;
        }
      return false;
    });
    if (stopping_) return;
    next->started = true;
    guard.unlock();
    // The pointer stays valid without the lock: adding at a deque's end moves no element, and a
    // job is popped only once done.
    next->run();
    guard.lock();
    next->done = true;
    done_.notify_all();
  }
}

}  // namespace vel
