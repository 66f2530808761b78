#pragma once
// The camera stream table and its relays. `start` hands a camera address to a
// relay thread of its own and returns the stream's id; `stop` marks the relay
// to end. Each relay emits its pictures as "camera-frame" and its stages as
// "camera-debug" through the application handle.
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "stop_mark.hpp"

namespace tavrin::camera {

struct RelayOptions {
  std::chrono::milliseconds connect_timeout{5000};
  // Frames a relay may have handed to the page that the page has not taken
  // yet. Beyond that it reads no further, and the camera's own flow control
  // holds back the rest: a slow page cannot make the host's memory grow.
  std::size_t frames_in_flight = 3;
};

class CameraStreams {
 public:
  explicit CameraStreams(AppHandle& app, RelayOptions options = {});
  // Stops every relay still running and waits for its thread: none may
  // outlive the application handle it emits through.
  ~CameraStreams();
  CameraStreams(const CameraStreams&) = delete;
  CameraStreams& operator=(const CameraStreams&) = delete;

  Result<std::string> start(const std::string& url);
  // Unknown and already stopped ids do nothing.
  void stop(const std::string& stream_id);

  // Relay threads that have not ended yet.
  std::size_t running();

 private:
  struct Relay {
    std::thread thread;
    std::shared_ptr<StopMark> stop;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  std::string next_id();
  void reap_ended();  // callers hold relays_mutex_

  AppHandle& app_;
  const RelayOptions options_;

  std::mutex table_mutex_;
  std::map<std::string, std::shared_ptr<StopMark>, std::less<>> table_;

  std::mutex id_mutex_;
  std::uint64_t last_ms_ = 0;
  bool issued_ = false;

  std::mutex relays_mutex_;
  std::list<Relay> relays_;
};

// The JSON text of {"stream_id": id, "data_url": data_url(media_type, bytes)},
// written in one pass: the base64 text needs no escaping, so only the short
// parts from outside (id, media type) go through the JSON writer.
std::string frame_payload_json(std::string_view stream_id, std::string_view media_type, std::string_view bytes);

// One relay from connect to end, on the calling thread (the relay thread).
void run_relay(AppHandle& app, const std::string& stream_id, const std::string& url, StopMark& stop,
               const RelayOptions& options);

}  // namespace tavrin::camera
