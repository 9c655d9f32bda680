// Ends the test program with one line on standard error when a step of a test outlives
// its limit, so that a hang names the step it hung in instead of running silently into
// the test runner's time-out (which keeps only what was printed before).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace lumivo::test_servers {

class HangGuard {
 public:
  // `total` bounds all steps together, below the test runner's own limit.
  explicit HangGuard(std::chrono::seconds total)
      : end_(std::chrono::steady_clock::now() + total), total_(total), thread_([this] { Run(); }) {}
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Starts the next step: `step` must end within `limit`, or before the next call.
  void Step(std::string step, std::chrono::seconds limit) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      step_ = std::move(step);
      limit_ = limit;
      deadline_ = std::chrono::steady_clock::now() + limit;
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      const auto until = step_.empty() ? end_ : std::min(deadline_, end_);
      wake_.wait_until(lock, until);
      const auto now = std::chrono::steady_clock::now();
      if (stopping_) return;
      if (!step_.empty() && now >= deadline_) {
        Stop(step_ + " did not end within " + std::to_string(limit_.count()) + " s");
      }
      if (now >= end_) {
        Stop("the test ran past " + std::to_string(total_.count()) + " s, in " +
             (step_.empty() ? std::string("its start") : step_));
      }
    }
  }

  [[noreturn]] static void Stop(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string step_;
  std::chrono::seconds limit_{0};
  std::chrono::steady_clock::time_point deadline_{};
  const std::chrono::steady_clock::time_point end_;
  const std::chrono::seconds total_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace lumivo::test_servers
