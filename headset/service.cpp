/*
 * Runs the headset thread and its one command. run keeps calling serve, logs the text each
 * connection attempt ends with, and pauses kRetryPause before the next attempt, until a stop is
 * requested. serve holds one opened device. On each pass it first writes the indicators if the
 * call state stored by set_state differs from the last one written, then reads once with a
 * time-out and turns button reports into hook and mute events. state_ is the only value that both
 * the command's thread and the headset thread touch.
 */
#include "service.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/dispatch.hpp"
#include "core/events.hpp"
#include "core/logging.hpp"

namespace tavrin::headset {
namespace {

std::string hex(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", byte);
  return text;
}

char digit(bool bit) { return bit ? '1' : '0'; }

// Bits 0x03 give "[headset] Input-Report: 03 (hook=1 mute=1 flash=0)", with hook listed before
// mute.
std::string buttons_line(const Buttons& b) {
  std::string line = "[headset] Input-Report: " + hex(b.bits) + " (hook=";
  line += digit(b.hook);
  line += " mute=";
  line += digit(b.mute);
  line += " flash=";
  line += digit(b.flash);
  line += ')';
  return line;
}

std::string unrecognised_line(const Unrecognised& u) {
  std::string line = "[headset] unbekannter Report: ";
  for (std::uint8_t byte : u.bytes) line += hex(byte) + ' ';
  return line;
}

// std::to_string promotes the bytes, so state 1 logs "ring=1 offhook=0" as digits, not as
// characters.
std::string indicator_line(std::uint8_t state) {
  const Indicators on = indicators_for(state);
  return "[headset] LED gesetzt: ring=" + std::to_string(on.ring) + " offhook=" + std::to_string(on.off_hook);
}

}  // namespace

std::uint8_t call_state_of(std::string_view state) {
  if (state == "ring") return kStateRing;
  if (state == "offhook") return kStateOffHook;
  return kStateIdle;
}

bool SteadyPause::wait(std::chrono::milliseconds duration, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Nothing but a stop ends the wait early.
  wake_.wait_for(lock, stop, duration, [] { return false; });
  // The wait itself returns the always-false predicate, so only the token can tell a stop from an
  // elapsed duration.
  return !stop.stop_requested();
}

LogSink headset_log() {
  return [](std::string_view line) { log_info(line, kHeadsetLogTarget); };
}

HeadsetService::HeadsetService(HidLibrary& hid, AppHandle& app, Pause& pause, LogSink log)
    : hid_(hid), app_(app), pause_(pause), log_(std::move(log)) {}

HeadsetService::~HeadsetService() { stop(); }

void HeadsetService::set_state(std::string_view state) {
  const std::uint8_t value = call_state_of(state);
  // Exchange rather than store: of two callers racing, only the one that
  // actually changed the value logs it.
  const std::uint8_t previous = state_.exchange(value);
  if (previous != value) {
    log_("[headset] Frontend meldet Anrufzustand: " + std::string(state) + " (" + std::to_string(value) + ")");
  }
}

void HeadsetService::start() {
  // A running thread stays joinable, so a second start does nothing; once stop has joined it,
  // start launches a new thread.
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void HeadsetService::stop() {
  if (!thread_.joinable()) return;
  // The token wakes a pause at once; inside serve it is seen only after the current read returns,
  // up to kReadTimeoutMs later.
  thread_.request_stop();
  thread_.join();
}

void HeadsetService::emit(std::string_view event, const nlohmann::json& payload) noexcept {
  // A lost event must not end the loop: the page asks again on the next connection.
  try {
    app_.emit_event(event, payload);
  } catch (...) {
  }
}

void HeadsetService::run(std::stop_token stop) {
  Connector connector(hid_);
  while (!stop.stop_requested()) {
    std::optional<std::string> result = serve(connector, stop);
    if (!result) return;
    log_("[headset] " + *result);
    if (!pause_.wait(kRetryPause, stop)) return;
  }
}

std::optional<std::string> HeadsetService::serve(Connector& connector, std::stop_token stop) {
  auto connected = connector.connect();
  // The text of a failed attempt, such as "Failed to initialize hidapi", is what run logs.
  if (!connected) return connected.error();
  // The connection owns the device, which is released when serve returns, whatever the reason.
  Connection connection = std::move(connected).value();
  HidDevice& device = *connection.device;

  log_("[headset] verbunden: " + connection.name);
  emit(events::kHeadsetConnected, {{"product", connection.name}});

  // 255 is no state at all, so the first pass shows the current call state.
  std::uint8_t applied = 255;
  // Reset per connection: the first report with hook set sends offHook true, while one with hook
  // clear sends nothing.
  bool last_hook = false;
  // Not cleared between reads: only the bytes of the current read count.
  std::array<std::uint8_t, kReadBufferSize> buffer{};
  while (!stop.stop_requested()) {
    const std::uint8_t state = state_.load();
    if (state != applied) {
      // A failed write ends the connection with its text, such as "LED-Write ring: hidapi error:
      // Broken pipe".
      if (auto written = write_indicators(device, state); !written) return written.error();
      log_(indicator_line(state));
      applied = state;
    }

    const int n = device.read(buffer, kReadTimeoutMs);
    // A negative count is a read error; zero bytes decode as TimedOut.
    if (n < 0) return hid_error_text(device.error());
    // Clamped so the span never goes past the buffer, whatever count the device returns.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size());
    const ReadOutcome outcome = decode_read(std::span<const std::uint8_t>(buffer.data(), count));
    if (const auto* buttons = std::get_if<Buttons>(&outcome)) {
      log_(buttons_line(*buttons));
      // Hook is edge-triggered, mute is reported on every report that has it.
      if (buttons->hook != last_hook) {
        last_hook = buttons->hook;
        emit(events::kHeadsetHook, {{"offHook", buttons->hook}});
      }
      if (buttons->mute) emit(events::kHeadsetMute, nlohmann::json::object());
    } else if (const auto* unknown = std::get_if<Unrecognised>(&outcome)) {
      log_(unrecognised_line(*unknown));
    }
  }
  return std::nullopt;
}

void install_headset_command(Dispatcher& dispatcher, HeadsetService& service) {
  // TRY passes on the error of args.text; success answers with JSON null.
  dispatcher.set_handler("headset_set_state", [&service](const Args& args) -> Result<Json> {
    auto state = TRY(args.text("state"));
    service.set_state(state);
    return Json(nullptr);
  });
}

}  // namespace tavrin::headset
