#pragma once
// Stand-ins for the headset's seams: a HID library with scripted devices, the
// pause between attempts, the application handle. All of them write what the
// headset code did into one shared timeline, so tests can compare the whole
// order of device operations, log lines and events at once.
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "headset/hid.hpp"
#include "headset/service.hpp"

namespace tavrin::headset::testing {

using namespace std::chrono_literals;

class Timeline {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;
  // Waits until `done` holds for the entries; false when the limit ran out.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds limit = 5s) const;
  // Log lines as entries "log <line>".
  LogSink log_sink();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// One scripted answer of a device's read.
struct ReadStep {
  enum class Kind { Report, TimeOut, Failure };
  Kind kind = Kind::TimeOut;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> error;  // a failure's error text (nullopt: the library has none)

  static ReadStep report(std::vector<std::uint8_t> bytes) { return {Kind::Report, std::move(bytes), std::nullopt}; }
  static ReadStep timeout() { return {Kind::TimeOut, {}, std::nullopt}; }
  static ReadStep failure(std::optional<std::string> error) { return {Kind::Failure, {}, std::move(error)}; }
};

// Timeline entries: "hid init", "hid enumerate", "hid open <path>",
// "hid write <path> 18 01", "hid read <path> 02 03" / "... timeout",
// "hid close <path>"; failed operations end in " failed".
class FakeHid final : public HidLibrary {
 public:
  // What a read does when no step is queued: wait for one (tests step the
  // thread one read at a time), or wait up to its time-out like hardware.
  enum class Idle { Block, TimeOut };

  explicit FakeHid(Timeline* timeline, Idle idle = Idle::Block);

  void set_devices(std::vector<HidDeviceInfo> devices);
  void fail_init(int times, std::optional<std::string> error = std::nullopt);
  void fail_next_enumeration(std::optional<std::string> error);
  void fail_open(const std::string& path, std::optional<std::string> error);
  void fail_writes(const std::string& path, std::uint8_t report_id, std::optional<std::string> error);
  void push_read(const std::string& path, ReadStep step);
  // From now on a read without a step returns a time-out at once (end of a test).
  void release_reads();

  // Reads that found no step queued and began to wait.
  std::size_t idle_reads() const;
  bool wait_idle_reads(std::size_t count, std::chrono::milliseconds limit = 5s) const;
  std::vector<int> read_timeouts() const;  // the time-out of every read, in order
  // Called for every write, on the writing thread (benchmarks stamp it).
  void on_write(std::function<void(std::span<const std::uint8_t>)> hook);

  bool init() override;
  std::optional<std::vector<HidDeviceInfo>> enumerate() override;
  std::unique_ptr<HidDevice> open(const std::string& path) override;
  std::optional<std::string> error() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Records "pause <n>ms"; a pause returns at once while permits last, else it
// blocks until the test permits one or the thread is stopped.
class FakePause final : public Pause {
 public:
  explicit FakePause(Timeline* timeline) : timeline_(timeline) {}
  void permit(int count);
  std::size_t started() const;
  bool wait_started(std::size_t count, std::chrono::milliseconds limit = 5s) const;
  bool wait(std::chrono::milliseconds duration, std::stop_token stop) override;

 private:
  Timeline* timeline_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  int permits_ = 0;
  std::size_t started_ = 0;
};

// Records "event <name> <payload as JSON>".
class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(Timeline* timeline) : timeline_(timeline) {}
  void fail_emits(bool fail) { fail_ = fail; }
  void on_emit(std::function<void(std::string_view)> hook) { hook_ = std::move(hook); }

  std::uint64_t emit_event(std::string_view event, const nlohmann::json& payload) override;
  bool wait_delivered(std::uint64_t, std::chrono::milliseconds) override { return true; }
  void show_main_window() override {}
  void post(std::function<void()> task) override { task(); }

 private:
  Timeline* timeline_;
  std::atomic<bool> fail_{false};
  std::function<void(std::string_view)> hook_;
};

}  // namespace tavrin::headset::testing
