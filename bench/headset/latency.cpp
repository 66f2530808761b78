// Headset latencies against the fake device, with the real thread, the real
// log (to a file in a temporary folder) and real time:
//   report -> event: a button report arrives while the thread waits in its
//                    read, until `headset-mute` is handed to the application;
//   state -> write:  `headset_set_state` until the ring report is written,
//                    at a random moment within the 250 ms read time-out.
// The fake read wakes on a condition variable where hidapi wakes from poll().
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/logging.hpp"
#include "headset/service.hpp"
#include "headset/testing/fakes.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tavrin::headset;
using namespace tavrin::headset::testing;

// The time of the next stamped moment, handed from the headset thread.
class Stamp {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      at_ = Clock::now();
    }
    changed_.notify_all();
  }
  void reset() {
    std::lock_guard lock(mutex_);
    at_.reset();
  }
  std::optional<Clock::time_point> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return at_.has_value(); });
    return at_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> at_;
};

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  std::printf("%-16s n=%-4zu median %8.3f ms   p90 %8.3f ms   max %8.3f ms\n", what, ms.size(), at(0.5), at(0.9),
              ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 300;
  const int writes = argc > 2 ? std::atoi(argv[2]) : 40;
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-headset-bench-" + std::to_string(::getpid()));
  if (!tavrin::setup_logging({dir, false}).ok()) return 1;

  const std::string path = "/dev/hidraw-bench";
  FakeHid hid(nullptr, FakeHid::Idle::TimeOut);
  FakeApp app(nullptr);
  SteadyPause pause;
  Stamp emitted;
  Stamp ring_written;
  app.on_emit([&](std::string_view event) {
    if (event == "headset-mute") emitted.set();
  });
  hid.on_write([&](std::span<const std::uint8_t> r) {
    if (r.size() == 2 && r[0] == kRingReportId) ring_written.set();
  });
  hid.set_devices({{path, kTelephonyUsagePage, kHeadsetUsage, L"Bench Headset"}});
  HeadsetService service(hid, app, pause);
  service.start();
  if (!ring_written.wait(std::chrono::seconds(5))) {
    std::fprintf(stderr, "the headset did not connect\n");
    return 1;
  }

  std::mt19937 random(42);
  std::uniform_int_distribution<int> within_read(0, kReadTimeoutMs);
  std::vector<double> to_event;
  for (int i = 0; i < events; ++i) {
    // Let the thread settle into its read first, as between real button presses.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + within_read(random) % 20));
    emitted.reset();
    const auto sent = Clock::now();
    hid.push_read(path, ReadStep::report({0x02, 0x01}));
    auto at = emitted.wait(std::chrono::seconds(2));
    if (!at) return 1;
    to_event.push_back(std::chrono::duration<double, std::milli>(*at - sent).count());
  }

  std::vector<double> to_write;
  for (int i = 0; i < writes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(within_read(random)));
    ring_written.reset();
    const auto sent = Clock::now();
    service.set_state(i % 2 == 0 ? "ring" : "idle");
    auto at = ring_written.wait(std::chrono::seconds(2));
    if (!at) return 1;
    to_write.push_back(std::chrono::duration<double, std::milli>(*at - sent).count());
  }
  service.stop();
  tavrin::shutdown_logging();
  std::filesystem::remove_all(dir);

  report("report -> event", to_event);
  report("state -> write", to_write);
  return 0;
}
