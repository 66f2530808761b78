#pragma once
// Telephone links ("tel:", "callto:") from the own command line, from second
// starts and from the dial-link service: the number a link carries, the one
// pending number, and its hand-over to the page.
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"

namespace tavrin::telephony {

// The dialable number of a link: digits, "*", "#" and at most one leading "+".
// nullopt when the link has another scheme or carries no number.
std::optional<std::string> number_from_link(std::string_view link);

// Whether a command-line argument is a dial link (exact, lower-case prefix).
bool is_dial_link_argument(std::string_view arg);

// A scheme, a colon and no control characters: what a URL parser hands out.
bool is_absolute_url(std::string_view text);

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  virtual time_point now() const = 0;
};

// The process's steady clock.
const MonotonicClock& steady_clock();

// The one pending number. A new number replaces the old one; taking empties
// the slot whatever the number's age.
class PendingDial {
 public:
  static constexpr std::chrono::seconds kMaxAge{120};

  explicit PendingDial(const MonotonicClock& clock = steady_clock()) : clock_(clock) {}

  void put(std::string number);
  // The number, or nullopt when there was none or it had reached kMaxAge in whole seconds.
  std::optional<std::string> take();

 private:
  struct Entry {
    std::string number;
    MonotonicClock::time_point arrived;
  };
  const MonotonicClock& clock_;
  std::mutex mutex_;  // held only for the exchange of the slot's content
  std::optional<Entry> slot_;
};

// Takes in one link: logs it, stores the number, tells the page and brings the
// window forward. Links without a number change nothing and leave no trace.
void handle_dial_link(AppHandle& app, PendingDial& pending, std::string_view link);

// The page command `take_pending_dial`: the number as text, or null.
nlohmann::json take_pending_dial(PendingDial& pending);

// The host's listener of the dial-link service's event: a JSON array of URL
// texts, taken in as a whole or not at all.
void take_in_deep_link_event(AppHandle& app, PendingDial& pending, const nlohmann::json& payload);

}  // namespace tavrin::telephony
