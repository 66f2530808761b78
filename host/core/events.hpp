#pragma once
// Events from the host: delivered to every listener of the name, on the page
// and in the host. Emitting never waits for the page and never throws.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using Json = nlohmann::json;

namespace events {
inline constexpr std::string_view kDialRequest = "dial-request";
inline constexpr std::string_view kHeadsetConnected = "headset-connected";
inline constexpr std::string_view kHeadsetHook = "headset-hook";
inline constexpr std::string_view kHeadsetMute = "headset-mute";
inline constexpr std::string_view kCameraFrame = "camera-frame";
inline constexpr std::string_view kCameraDebug = "camera-debug";
inline constexpr std::string_view kDeepLink = "deep-link://new-url";
// The window's own notifications (physical pixels).
inline constexpr std::string_view kWindowResized = "window://resized";
inline constexpr std::string_view kWindowMoved = "window://moved";
}  // namespace events

class EventHub {
 public:
  using HostListener = std::function<void(const Json& payload)>;
  // Receives an event for the page as name and JSON text; the shell's delivery.
  // Returns the delivery's sequence number (see AppHandle::wait_delivered).
  using PageSink = std::function<std::uint64_t(const std::string& name, const std::string& payload_json)>;

  // Host listeners live until unlisten; ids are never reused.
  std::uint64_t listen(std::string name, HostListener listener);
  void unlisten(std::uint64_t id);

  // Page listeners as registered through "plugin:event|listen".
  std::uint64_t page_listen(std::string name);
  void page_unlisten(std::uint64_t id);
  void clear_page_listeners();  // the page went away (reload, navigation)

  void set_page_sink(PageSink sink);

  // Safe from any thread. Listener exceptions are swallowed: a failing
  // listener must not stop the others nor the emitter. Returns the page
  // delivery's sequence number, 0 when no page listens (the event is dropped).
  std::uint64_t emit(std::string_view name, const Json& payload) noexcept;
  // The payload as JSON text: the page gets it as it is; host listeners, if
  // any, get it parsed (nothing, when it does not parse).
  std::uint64_t emit_json(std::string_view name, std::string payload_json) noexcept;

 private:
  struct Receivers {
    std::vector<HostListener> listeners;
    PageSink sink;  // empty when no page listens
  };
  Receivers receivers(std::string_view name) const;

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::multimap<std::string, std::pair<std::uint64_t, HostListener>, std::less<>> host_;
  std::map<std::uint64_t, std::string> page_;  // id -> event name
  PageSink sink_;
};

}  // namespace tavrin
