#pragma once
// What background work may do to the application: emit events, bring the window
// forward, run something on the main thread. Safe from any thread.
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tavrin {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Hands the event to every page and host listener; failures are ignored.
  virtual void emit_event(std::string_view event, const nlohmann::json& payload) = 0;
  // Show, un-minimise and focus the window `main`; failures are ignored.
  virtual void show_main_window() = 0;
  // Runs the task on the main thread, in posting order.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace tavrin
