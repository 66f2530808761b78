#include "dial_link.hpp"

#include <vector>

#include "core/events.hpp"
#include "core/logging.hpp"

namespace tavrin::telephony {
namespace {

constexpr std::string_view kTel = "tel:";
constexpr std::string_view kCallto = "callto:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool dialable(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

class SteadyClock final : public MonotonicClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::optional<std::string> number_from_link(std::string_view link) {
  std::string_view rest;
  if (link.starts_with(kTel)) {
    rest = link.substr(kTel.size());
  } else if (link.starts_with(kCallto)) {
    rest = link.substr(kCallto.size());
  } else {
    return std::nullopt;
  }
  // "callto://+49..." is written with slashes that are no part of the number.
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);

  std::string number;
  auto append = [&number](char c) {
    if (dialable(c) || (c == '+' && number.empty())) number.push_back(c);
  };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    // Parameters (";phone-context=...") and a query are no part of the number.
    if (c == ';' || c == '?') break;
    // Browsers hand over links percent-encoded ("+49%2030%201234", "*21%23").
    // Skipping only the "%" would keep the escape's hex digits as digits of
    // the number and dial a wrong one, so a whole escape counts as the one
    // character it stands for; an escaped ";" or "?" is data, not a separator.
    if (c == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      append(static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2])));
      i += 2;
      continue;
    }
    append(c);
  }
  if (number.empty()) return std::nullopt;
  return number;
}

bool is_dial_link_argument(std::string_view arg) { return arg.starts_with(kTel) || arg.starts_with(kCallto); }

bool is_absolute_url(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  char first = text.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    if (!scheme_char(text[i])) return false;
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

const MonotonicClock& steady_clock() {
  static const SteadyClock clock;
  return clock;
}

void PendingDial::put(std::string number) {
  Entry entry{std::move(number), clock_.now()};
  std::lock_guard lock(mutex_);
  slot_ = std::move(entry);
}

std::optional<std::string> PendingDial::take() {
  std::optional<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    entry.swap(slot_);
  }
  if (!entry) return std::nullopt;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - entry->arrived);
  if (age >= kMaxAge) return std::nullopt;
  return std::move(entry->number);
}

void handle_dial_link(AppHandle& app, PendingDial& pending, std::string_view link) {
  std::optional<std::string> number = number_from_link(link);
  if (!number) return;
  log_info("[tel] " + std::string(link) + " -> " + *number);
  pending.put(*number);
  try {
    app.emit_event(events::kDialRequest, nlohmann::json{{"number", *number}});
  } catch (...) {
    // The page also fetches every two seconds; a lost event only delays the dial.
  }
  app.show_main_window();
}

nlohmann::json take_pending_dial(PendingDial& pending) {
  std::optional<std::string> number = pending.take();
  if (!number) return nullptr;
  log_info("[tel] Frontend holt wartende Nummer ab: " + *number);
  return *number;
}

void take_in_deep_link_event(AppHandle& app, PendingDial& pending, const nlohmann::json& payload) {
  if (!payload.is_array()) return;
  std::vector<std::string> links;
  for (const auto& element : payload) {
    if (!element.is_string()) return;
    const auto& text = element.get_ref<const std::string&>();
    if (!is_absolute_url(text)) return;
    links.push_back(text);
  }
  for (const auto& link : links) handle_dial_link(app, pending, link);
}

}  // namespace tavrin::telephony
