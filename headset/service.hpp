#pragma once
// The headset service: a thread for the life of the host that keeps looking
// for the headset, turns its buttons into page events and keeps its ring and
// off-hook indicators in line with the call state the page reports.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/app_handle.hpp"
#include "hid.hpp"
#include "protocol.hpp"

namespace tavrin {
class Dispatcher;
}

namespace tavrin::headset {

inline constexpr std::chrono::milliseconds kRetryPause{3000};

// "ring" and "offhook" exactly; every other text means idle.
std::uint8_t call_state_of(std::string_view state);

// The wait between connection attempts; tests replace it to run without real seconds.
class Pause {
 public:
  virtual ~Pause() = default;
  // False when a stop was requested before the time was up.
  virtual bool wait(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

class SteadyPause final : public Pause {
 public:
  bool wait(std::chrono::milliseconds duration, std::stop_token stop) override;

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

// One finished log line; the default writes it at information level with the
// target app_lib::headset.
using LogSink = std::function<void(std::string_view line)>;
LogSink headset_log();

class HeadsetService {
 public:
  HeadsetService(HidLibrary& hid, AppHandle& app, Pause& pause, LogSink log = headset_log());
  // Stops and joins the thread: it must not outlive the objects it uses.
  ~HeadsetService();
  HeadsetService(const HeadsetService&) = delete;
  HeadsetService& operator=(const HeadsetService&) = delete;

  // The command `headset_set_state`: stores the value, logs only a change.
  // The thread applies it on its next pass.
  void set_state(std::string_view state);
  std::uint8_t state() const { return state_.load(); }

  // Starts the thread; later calls do nothing.
  void start();
  // Ends the thread within one read time-out (the host never does; tests do).
  void stop();

 private:
  void run(std::stop_token stop);
  // One connection; its result text, or nullopt when stopped.
  std::optional<std::string> serve(Connector& connector, std::stop_token stop);
  void emit(std::string_view event, const nlohmann::json& payload) noexcept;

  HidLibrary& hid_;
  AppHandle& app_;
  Pause& pause_;
  LogSink log_;
  // Shared with the command's thread; everything else belongs to the headset thread.
  std::atomic<std::uint8_t> state_{kStateIdle};
  std::jthread thread_;
};

// Installs the handler of `headset_set_state` (argument `state`, no result).
void install_headset_command(Dispatcher& dispatcher, HeadsetService& service);

}  // namespace tavrin::headset
