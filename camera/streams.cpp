/*
 * Runs each camera stream as a relay thread that connects, finds the multipart boundary, cuts the
 * body into pictures and emits each one as a camera-frame event carrying a base64 data URL. start
 * registers a stop mark under a fresh time-based id and spawns the thread, and stop removes the
 * mark from the table and sets it. Finished threads are joined on the next start or running call,
 * and the destructor stops and joins the rest. A relay reads no further while too many of its
 * frames are undelivered.
 */
#include "streams.hpp"

#include <deque>
#include <exception>
#include <system_error>
#include <utility>

#include "base64.hpp"
#include "core/events.hpp"
#include "core/logging.hpp"
#include "http_stream.hpp"
#include "multipart.hpp"

namespace tavrin::camera {
namespace {

// Debug output shows at most 80 characters of the first line, cut on character boundaries by
// first_chars.
constexpr std::size_t kFirstLineChars = 80;
constexpr std::uint64_t kLogEvery = 100;
// How often a relay waiting for the page looks at its stop mark.
constexpr std::chrono::milliseconds kDeliveryWaitSlice{50};

// Wraps each relay stage as {stream_id, stage, info} in one camera-debug event.
void debug(AppHandle& app, const std::string& id, std::string_view stage, Json info) {
  Json payload = Json::object();
  payload["stream_id"] = id;
  payload["stage"] = stage;
  payload["info"] = std::move(info);
  app.emit_event(events::kCameraDebug, payload);
}

// Receives the reader's events for one relay: it emits each part, then blocks in keep_pace so the
// reader does not fetch the next part while too many frames are still undelivered.
class RelayFrames final : public MultipartEvents {
 public:
  // A zero in_flight is raised to 1, so the relay may always have one frame out.
  RelayFrames(AppHandle& app, const std::string& id, StopMark& stop, std::size_t in_flight)
      : app_(app), id_(id), stop_(stop), in_flight_(in_flight == 0 ? 1 : in_flight) {}

  bool stop_requested() override { return stop_.is_set(); }

  void first_line(std::size_t bytes, std::string_view line) override {
    debug(app_, id_, "first_line", {{"bytes", bytes}, {"line", std::string(first_chars(line, kFirstLineChars))}});
  }

  void frame(std::string_view content_type, std::string& body) override {
    const std::uint64_t seq = app_.emit_event_json(events::kCameraFrame, frame_payload_json(id_, content_type, body));
    ++frames_;
    if (frames_ == 1) debug(app_, id_, "first_frame", {{"content_type", content_type}, {"bytes", body.size()}});
    if (frames_ % kLogEvery == 0) {
      log_info("[camera-stream " + id_ + "] " + std::to_string(frames_) + " frames");
    }
    // A zero delivery number is not tracked and so never holds the relay back.
    if (seq != 0) sent_.push_back(seq);
    keep_pace();
  }

 private:
  // Returns once the page has taken all but `in_flight_` of this relay's
  // frames, or the relay is stopped. Frames are never dropped: the relay just
  // does not read the next part before.
  void keep_pace() {
    // Waits on the oldest number one slice at a time and pops it once it is reported delivered, so
    // a stop set meanwhile is seen within about one slice.
    while (sent_.size() > in_flight_ && !stop_.is_set()) {
      if (app_.wait_delivered(sent_.front(), kDeliveryWaitSlice)) sent_.pop_front();
    }
  }

  AppHandle& app_;
  const std::string& id_;
  StopMark& stop_;
  const std::size_t in_flight_;
  std::uint64_t frames_ = 0;
  std::deque<std::uint64_t> sent_;  // delivery numbers not yet known to be taken
};

}  // namespace

std::string frame_payload_json(std::string_view stream_id, std::string_view media_type, std::string_view bytes) {
  // Writes compact JSON strings with the replace error handler, so id or media-type bytes that are
  // not UTF-8 do not make the dump throw.
  const auto text = [](std::string_view s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); };
  const std::string id = text(stream_id);
  // For example, image/jpeg gives the quoted "data:image/jpeg;base64,"; dropping the last quote
  // lets the base64 text follow inside the same JSON string.
  std::string prefix = text(std::string("data:").append(media_type).append(";base64,"));
  prefix.pop_back();  // the closing quote comes after the picture
  std::string out;
  // The 32 covers the 27 fixed characters of the two keys, the braces and the closing quote.
  out.reserve(32 + id.size() + prefix.size() + base64_length(bytes.size()));
  out.append("{\"stream_id\":").append(id).append(",\"data_url\":").append(prefix);
  append_base64(out, bytes);
  out.append("\"}");
  return out;
}


void run_relay(AppHandle& app, const std::string& id, const std::string& url, StopMark& stop,
               const RelayOptions& options) {
  debug(app, id, "connect_start", {{"url", url}});
  HttpOptions http;
  http.connect_timeout = options.connect_timeout;
  Result<std::unique_ptr<HttpStream>> opened = HttpStream::open(url, http, &stop);
  // A connect failure or a missing boundary ends the relay after one debug event, without any
  // frame.
  if (!opened.ok()) {
    debug(app, id, "connect_err", {{"err", opened.error()}});
    return;
  }
  HttpStream& response = *opened.value();
  const std::string content_type = response.content_type().value_or("");
  debug(app, id, "connect_ok", {{"content_type", content_type}, {"status", response.status()}});

  std::optional<std::string> boundary = find_boundary(content_type);
  if (!boundary) {
    debug(app, id, "no_boundary", {{"content_type", content_type}});
    return;
  }
  debug(app, id, "boundary", {{"boundary", *boundary}});

  BufferedReader reader(response);
  RelayFrames frames(app, id, stop, options.frames_in_flight);
  Result<void> result = read_multipart(reader, *boundary, frames);
  // A failed read after the stream reports it was stopped is logged as an ordinary end.
  if (result.ok() || response.stopped()) {
    debug(app, id, "stream_end_ok", Json::object());
  } else {
    debug(app, id, "stream_end_err", {{"err", result.error()}});
  }
}

CameraStreams::CameraStreams(AppHandle& app, RelayOptions options) : app_(app), options_(options) {}

// Relays are taken out under the lock, all marked first so they wind down together, then joined
// with no lock held.
CameraStreams::~CameraStreams() {
  std::list<Relay> relays;
  {
    std::lock_guard lock(relays_mutex_);
    relays.swap(relays_);
  }
  for (Relay& r : relays) r.stop->set();
  for (Relay& r : relays) {
    if (r.thread.joinable()) r.thread.join();
  }
}

// Ids are "s" plus milliseconds since the epoch, kept strictly increasing: three starts at 1000 ms
// give s1000, s1001 and s1002.
std::string CameraStreams::next_id() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::uint64_t now = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  std::lock_guard lock(id_mutex_);
  // Two starts within one millisecond: the later one takes the next number.
  if (issued_ && now <= last_ms_) now = last_ms_ + 1;
  last_ms_ = now;
  issued_ = true;
  // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) about `"..." + std::string(...)`.
  std::string id = "s";
  id += std::to_string(now);
  return id;
}

Result<std::string> CameraStreams::start(const std::string& url) {
  if (!has_http_scheme(url)) return fail(std::string(kSchemeError));
  std::string id = next_id();
  auto stop = std::make_shared<StopMark>();
  {
    std::lock_guard lock(table_mutex_);
    // The mark is in the table before the thread exists; a failed thread creation below removes it
    // again.
    table_.insert_or_assign(id, stop);
  }

  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(relays_mutex_);
  // Joins relays that have ended, so finished threads do not pile up between calls.
  reap_ended();
  try {
    // The thread holds copies of its id, url, options and shared pointers, so the mark outlives
    // its removal by stop(); app is held by reference, which the destructor's join keeps valid.
    std::thread thread([&app = app_, options = options_, id, url, stop, ended] {
      // No exception may leave the thread function, since that would call std::terminate; it is
      // reported as a stream_end_err event instead.
      try {
        run_relay(app, id, url, *stop, options);
      } catch (const std::exception& e) {
        debug(app, id, "stream_end_err", {{"err", std::string("Interner Fehler: ") + e.what()}});
      } catch (...) {
        debug(app, id, "stream_end_err", {{"err", "Interner Fehler"}});
      }
      // This is set last, after every event, so reap_ended's join returns almost at once.
      ended->store(true, std::memory_order_release);
    });
    relays_.push_back(Relay{std::move(thread), stop, ended});
  } catch (const std::system_error& e) {
    std::lock_guard table_lock(table_mutex_);
    table_.erase(id);
    return fail(std::string("Kamerastream kann nicht gestartet werden: ") + e.what());
  }
  return id;
}

void CameraStreams::stop(const std::string& stream_id) {
  std::shared_ptr<StopMark> mark;
  {
    std::lock_guard lock(table_mutex_);
    auto it = table_.find(stream_id);
    if (it == table_.end()) return;
    // The mark is taken and erased under the table lock, so a second stop of the same id finds
    // nothing; set() runs after the lock is released.
    mark = std::move(it->second);
    table_.erase(it);
  }
  mark->set();
}

std::size_t CameraStreams::running() {
  std::lock_guard lock(relays_mutex_);
  reap_ended();
  return relays_.size();
}

void CameraStreams::reap_ended() {
  for (auto it = relays_.begin(); it != relays_.end();) {
    if (it->ended->load(std::memory_order_acquire)) {
      it->thread.join();
      it = relays_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tavrin::camera
