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

std::uint64_t EventHub::emit(std::string_view name, const Json& payload) noexcept {
  // Copy what is needed under the lock and call outside it: a listener may
  // emit or listen itself, and the page sink may take its time.
  std::vector<HostListener> listeners;
  PageSink sink;
  bool to_page = false;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = host_.equal_range(name);
    for (auto it = first; it != last; ++it) listeners.push_back(it->second.second);
    for (const auto& [id, event] : page_) {
      if (event == name) {
        to_page = true;
        break;
      }
    }
    if (to_page) sink = sink_;
  }
  for (auto& listener : listeners) {
    try {
      listener(payload);
    } catch (...) {
    }
  }
  if (to_page && sink) {
    try {
      return sink(std::string(name), payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
    }
  }
  return 0;
}

}  // namespace tavrin
