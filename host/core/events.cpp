/*
 * Keeps two registries under one mutex: host listeners as callbacks keyed by event name, and page
 * listeners as id-to-name entries that gate delivery through a single page sink. Both draw ids
 * from one counter, so a host id and a page id never coincide. emit and emit_json collect the
 * receivers under the lock, then call the host listeners and the sink outside it.
 */
#include "events.hpp"

#include <vector>

namespace tavrin {

std::uint64_t EventHub::listen(std::string name, HostListener listener) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  host_.emplace(std::move(name), std::make_pair(id, std::move(listener)));
  return id;
}

void EventHub::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // A linear scan, since host_ is keyed by name; an unknown id is ignored.
  for (auto it = host_.begin(); it != host_.end(); ++it) {
    if (it->second.first == id) {
      host_.erase(it);
      return;
    }
  }
}

std::uint64_t EventHub::page_listen(std::string name) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  page_.emplace(id, std::move(name));
  return id;
}

void EventHub::page_unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  page_.erase(id);
}

void EventHub::clear_page_listeners() {
  std::lock_guard lock(mutex_);
  page_.clear();
}

void EventHub::set_page_sink(PageSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

EventHub::Receivers EventHub::receivers(std::string_view name) const {
  // Copied under the lock and called outside it: a listener may emit or
  // listen itself, and the page sink may take its time.
  Receivers r;
  std::lock_guard lock(mutex_);
  auto [first, last] = host_.equal_range(name);
  for (auto it = first; it != last; ++it) r.listeners.push_back(it->second.second);
  // The sink is taken once however many page listeners share the name, so the page gets one
  // delivery per emit.
  for (const auto& [id, event] : page_) {
    if (event == name) {
      r.sink = sink_;
      break;
    }
  }
  return r;
}

namespace {

void tell(const std::vector<EventHub::HostListener>& listeners, const Json& payload) {
  for (const auto& listener : listeners) {
    try {
      listener(payload);
    } catch (...) {
    }
  }
}

std::uint64_t hand_to_page(const EventHub::PageSink& sink, std::string_view name, std::string payload_json) {
  if (!sink) return 0;
  try {
    return sink(std::string(name), payload_json);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::uint64_t EventHub::emit(std::string_view name, const Json& payload) noexcept {
  Receivers r = receivers(name);
  tell(r.listeners, payload);
  if (!r.sink) return 0;
  try {
    // The replace handler turns invalid UTF-8 into replacement characters instead of throwing; the
    // try covers any other exception from dump.
    return hand_to_page(r.sink, name, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (...) {
    return 0;
  }
}

std::uint64_t EventHub::emit_json(std::string_view name, std::string payload_json) noexcept {
  Receivers r = receivers(name);
  if (!r.listeners.empty()) {
    // Parsed without exceptions: unparseable text still reaches the page unchanged but skips every
    // host listener.
    Json payload = Json::parse(payload_json, nullptr, false);
    if (!payload.is_discarded()) tell(r.listeners, payload);
  }
  return hand_to_page(r.sink, name, std::move(payload_json));
}

}  // namespace tavrin
