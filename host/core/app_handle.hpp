#pragma once
// What background work may do to the application: emit events, bring the window
// forward, run something on the main thread. Safe from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tavrin {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Hands the event to every page and host listener; failures are ignored.
  // Returns the page delivery's sequence number, 0 when no page listens.
  virtual std::uint64_t emit_event(std::string_view event, const nlohmann::json& payload) = 0;
  // The same with the payload already written as JSON text, for payloads so
  // big (camera pictures) that escaping them again would cost more than the
  // rest of their way. The text must be valid JSON.
  virtual std::uint64_t emit_event_json(std::string_view event, std::string payload_json) {
    return emit_event(event, nlohmann::json::parse(payload_json));
  }
  // Waits until the page has handled delivery `seq` (or the page went away).
  // False on time-out. Producers faster than the page use it to stay within a
  // bounded number of events in flight instead of piling them up.
  virtual bool wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) = 0;
  // Show, un-minimise and focus the window `main`; failures are ignored.
  virtual void show_main_window() = 0;
  // Runs the task on the main thread, in posting order.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace tavrin
