#pragma once
// Test seams of the camera relay: a page that records events and acknowledges
// them when told, and a camera on a real loopback HTTP server.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_handle.hpp"
#include "core/events.hpp"

namespace tavrin::camera::test {

using namespace std::chrono_literals;

struct Event {
  std::string name;
  Json payload;
};

// The page behind the application handle. By default it listens and takes
// every event at once; hold_acks() makes it a page that has stopped taking them.
class FakePage final : public AppHandle {
 public:
  std::uint64_t emit_event(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
    changed_.notify_all();
    return listening_ ? ++sent_ : 0;
  }
  bool wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    return changed_.wait_for(lock, timeout, [&] { return !holding_ || acked_ >= seq; });
  }
  void show_main_window() override {}
  void post(std::function<void()> task) override { task(); }

  void set_listening(bool on) {
    std::lock_guard lock(mutex_);
    listening_ = on;
  }
  void hold_acks() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void ack_all() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    acked_ = sent_;
    changed_.notify_all();
  }
  int waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> of(const std::string& id, std::string_view name = {}) {
    std::vector<Event> out;
    for (auto& e : events()) {
      if (e.payload.value("stream_id", "") == id && (name.empty() || e.name == name)) out.push_back(e);
    }
    return out;
  }
  // The relay's stages in order, frames as "frame".
  std::vector<std::string> stages(const std::string& id) {
    std::vector<std::string> out;
    for (auto& e : of(id)) out.push_back(e.name == events::kCameraFrame ? "frame" : e.payload["stage"].get<std::string>());
    return out;
  }
  const Json* stage(const std::string& id, std::string_view name) {
    std::lock_guard lock(mutex_);
    for (auto& e : events_) {
      if (e.name == events::kCameraDebug && e.payload["stream_id"] == id && e.payload["stage"] == name) return &e.payload["info"];
    }
    return nullptr;
  }
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }
  bool wait_stage(const std::string& id, std::string_view stage, std::chrono::milliseconds timeout = 5s) {
    return wait_for(
        [&](const std::vector<Event>& all) {
          for (auto& e : all) {
            if (e.name == events::kCameraDebug && e.payload["stream_id"] == id && e.payload["stage"] == stage) return true;
          }
          return false;
        },
        timeout);
  }
  std::size_t frame_count(const std::string& id) { return of(id, events::kCameraFrame).size(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  bool listening_ = true;
  bool holding_ = false;
  std::uint64_t sent_ = 0;
  std::uint64_t acked_ = 0;
  int waits_ = 0;
};

// One MJPEG part.
inline std::string part(const std::string& boundary, const std::string& body, const std::string& type = "image/jpeg") {
  return "--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body + "\r\n";
}

// A picture whose bytes say which one it is.
inline std::string picture(std::size_t n, std::size_t size = 64) {
  std::string p = "\xFF\xD8 frame " + std::to_string(n) + " ";
  while (p.size() < size) p.push_back(static_cast<char>('a' + (p.size() + n) % 26));
  p.resize(size);
  return p;
}

// A camera on 127.0.0.1. Handlers that must go silent wait in hold(), which
// returns when the test ends (or the client is gone).
class CameraServer {
 public:
  CameraServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~CameraServer() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  CameraServer(const CameraServer&) = delete;
  CameraServer& operator=(const CameraServer&) = delete;

  template <class Handler>
  void Get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, std::move(handler));
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Waits until the server closes or `max` has passed; true when it closes.
  bool hold(std::chrono::milliseconds max = 30s) {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, max, [&] { return closing_; });
  }

  // Serves `body` chunk by chunk as an endless-looking stream that ends cleanly.
  void stream(const std::string& path, const std::string& content_type, std::vector<std::string> chunks,
              bool then_hold = false) {
    server_.Get(path, [this, content_type, chunks, then_hold](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(content_type, [this, chunks, then_hold](std::size_t, httplib::DataSink& sink) {
        for (const auto& c : chunks) {
          if (!sink.write(c.data(), c.size())) return false;
        }
        if (then_hold) hold();
        sink.done();
        return true;
      });
    });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool closing_ = false;
};

}  // namespace tavrin::camera::test
