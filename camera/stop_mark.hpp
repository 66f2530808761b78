#pragma once
// A relay's stop mark: set once by the stop command, read by the relay. Setting
// it also wakes the relay when it is blocked waiting for a silent camera, so a
// stop never leaves a thread or a connection behind.
#include <atomic>
#include <functional>
#include <mutex>

namespace tavrin::camera {

class StopMark {
 public:
  bool is_set() const noexcept { return set_.load(std::memory_order_acquire); }

  void set() {
    set_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    if (wake_) wake_();
  }

  // `wake` runs on the stopping thread, under the mark's lock, so it never runs
  // after clear_wake() has returned.
  void set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }
  void clear_wake() { set_wake(nullptr); }

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::function<void()> wake_;
};

}  // namespace tavrin::camera
