/*
 * Implements the test doubles on one pattern: an operation decides its outcome under a mutex, then
 * records a timeline entry, and waiters re-check a predicate on a condition variable. FakeHid
 * keeps every script in a State that it shares through shared_ptr with each FakeDevice it opens,
 * so failures and reads scripted after an open still reach that device. Device reads are what
 * block: each waits for a queued ReadStep, for release_reads, or, in TimeOut mode, for its own
 * time-out.
 */
#include "fakes.hpp"

#include <cstdio>
#include <stdexcept>

namespace tavrin::headset::testing {

// ---- Timeline

void Timeline::add(std::string entry) {
  {
    // The entry is appended under the lock and notified after the lock is released, so waiters in
    // wait_until wake to see it.
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  changed_.notify_all();
}

std::vector<std::string> Timeline::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool Timeline::wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // done runs while mutex_ is held, so it must not call add or entries on this timeline; the wait
  // returns done's value when it ends.
  return changed_.wait_for(lock, limit, [&] { return done(entries_); });
}

LogSink Timeline::log_sink() {
  // The sink keeps a pointer to this timeline and must not outlive it.
  return [this](std::string_view line) { add("log " + std::string(line)); };
}

// ---- FakeHid

namespace {

// Writes each byte as a space and two hex digits, so {0x18, 0x01} gives " 18 01"; part holds those
// three characters and the terminator.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char part[4];
    std::snprintf(part, sizeof part, " %02x", b);
    text += part;
  }
  return text;
}

}  // namespace

// One mutex guards every field below; changed wakes reads that are blocked for a step, and callers
// of wait_idle_reads.
struct FakeHid::State {
  Timeline* timeline = nullptr;
  Idle idle = Idle::Block;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<HidDeviceInfo> devices;
  int init_failures = 0;
  std::optional<std::string> init_error;
  bool enumeration_fails = false;
  std::optional<std::string> enumeration_error;
  std::map<std::string, std::optional<std::string>> open_failures;
  // Keyed by path and report ID, which is the first byte of a write; entries are never removed, so
  // every later matching write fails.
  std::map<std::pair<std::string, std::uint8_t>, std::optional<std::string>> write_failures;
  std::map<std::string, std::deque<ReadStep>> reads;
  bool released = false;
  std::size_t idle_reads = 0;
  std::vector<int> read_timeouts;
  std::optional<std::string> library_error;
  std::function<void(std::span<const std::uint8_t>)> write_hook;

  void record(std::string entry) {
    if (timeline != nullptr) timeline->add(std::move(entry));
  }
};

namespace {

class FakeDevice final : public HidDevice {
 public:
  FakeDevice(std::shared_ptr<FakeHid::State> state, std::string path) : state_(std::move(state)), path_(std::move(path)) {}
  ~FakeDevice() override { state_->record("hid close " + path_); }

  // Copies the hook under the lock and calls it outside, so a hook may call back into the fake; an
  // empty report never fails.
  int write(std::span<const std::uint8_t> report) override {
    std::function<void(std::span<const std::uint8_t>)> hook;
    bool failed = false;
    {
      std::lock_guard lock(state_->mutex);
      hook = state_->write_hook;
      if (!report.empty()) {
        auto it = state_->write_failures.find({path_, report[0]});
        if (it != state_->write_failures.end()) {
          failed = true;
          // error_ keeps the text of the last failure; a later successful write does not clear it.
          error_ = it->second;
        }
      }
    }
    if (hook) hook(report);
    state_->record("hid write " + path_ + hex_bytes(report) + (failed ? " failed" : ""));
    return failed ? -1 : static_cast<int>(report.size());
  }

  int read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    std::unique_lock lock(state_->mutex);
    // One entry per read, recorded before any wait, including reads made after release.
    state_->read_timeouts.push_back(timeout_ms);
    auto& queue = state_->reads[path_];
    if (queue.empty() && !state_->released) {
      // Counted once per read that finds nothing queued while reads are not released; the notify
      // wakes wait_idle_reads.
      ++state_->idle_reads;
      state_->changed.notify_all();
      auto ready = [&] { return !queue.empty() || state_->released; };
      if (state_->idle == FakeHid::Idle::Block) {
        state_->changed.wait(lock, ready);
      } else {
        state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
      }
    }
    // Still empty after the wait means a time-out returning 0, which is the case for every read
    // without a step once reads are released.
    if (queue.empty()) {
      lock.unlock();
      state_->record("hid read " + path_ + " timeout");
      return 0;
    }
    // The step is taken under the lock and carried out after it, so recording never holds the
    // state mutex.
    ReadStep step = std::move(queue.front());
    queue.pop_front();
    lock.unlock();

    switch (step.kind) {
      case ReadStep::Kind::TimeOut:
        state_->record("hid read " + path_ + " timeout");
        return 0;
      case ReadStep::Kind::Failure:
        error_ = step.error;
        state_->record("hid read " + path_ + " failed");
        return -1;
      case ReadStep::Kind::Report:
        break;
    }
    // Like a real read: a report longer than the buffer is cut to its size.
    const std::size_t n = std::min(step.bytes.size(), buffer.size());
    std::copy_n(step.bytes.begin(), n, buffer.begin());
    // A 20-byte step read into a 16-byte buffer returns 16 and records only those 16 bytes.
    state_->record("hid read " + path_ + hex_bytes(std::span<const std::uint8_t>(step.bytes.data(), n)));
    return static_cast<int>(n);
  }

  std::optional<std::string> error() override { return error_; }

 private:
  std::shared_ptr<FakeHid::State> state_;
  std::string path_;
  std::optional<std::string> error_;
};

}  // namespace

FakeHid::FakeHid(Timeline* timeline, Idle idle) : state_(std::make_shared<State>()) {
  state_->timeline = timeline;
  state_->idle = idle;
}

void FakeHid::set_devices(std::vector<HidDeviceInfo> devices) {
  std::lock_guard lock(state_->mutex);
  state_->devices = std::move(devices);
}

// The next `times` inits fail, each one setting the library error; the ones after that succeed.
void FakeHid::fail_init(int times, std::optional<std::string> error) {
  std::lock_guard lock(state_->mutex);
  state_->init_failures = times;
  state_->init_error = std::move(error);
}

void FakeHid::fail_next_enumeration(std::optional<std::string> error) {
  std::lock_guard lock(state_->mutex);
  state_->enumeration_fails = true;
  state_->enumeration_error = std::move(error);
}

void FakeHid::fail_open(const std::string& path, std::optional<std::string> error) {
  std::lock_guard lock(state_->mutex);
  // Never erased, so every later open of this path fails.
  state_->open_failures[path] = std::move(error);
}

void FakeHid::fail_writes(const std::string& path, std::uint8_t report_id, std::optional<std::string> error) {
  std::lock_guard lock(state_->mutex);
  state_->write_failures[{path, report_id}] = std::move(error);
}

void FakeHid::push_read(const std::string& path, ReadStep step) {
  {
    std::lock_guard lock(state_->mutex);
    state_->reads[path].push_back(std::move(step));
  }
  // Wakes reads blocked on any path; each one re-checks its own queue.
  state_->changed.notify_all();
}

void FakeHid::release_reads() {
  {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  state_->changed.notify_all();
}

std::size_t FakeHid::idle_reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle_reads;
}

bool FakeHid::wait_idle_reads(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->idle_reads >= count; });
}

std::vector<int> FakeHid::read_timeouts() const {
  std::lock_guard lock(state_->mutex);
  return state_->read_timeouts;
}

void FakeHid::on_write(std::function<void(std::span<const std::uint8_t>)> hook) {
  std::lock_guard lock(state_->mutex);
  state_->write_hook = std::move(hook);
}

bool FakeHid::init() {
  bool ok = true;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->init_failures > 0) {
      --state_->init_failures;
      // The library error is set only on failure; a later success leaves the old text in place.
      state_->library_error = state_->init_error;
      ok = false;
    }
  }
  state_->record(ok ? "hid init" : "hid init failed");
  return ok;
}

std::optional<std::vector<HidDeviceInfo>> FakeHid::enumerate() {
  std::optional<std::vector<HidDeviceInfo>> result;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->enumeration_fails) {
      state_->enumeration_fails = false;
      state_->library_error = state_->enumeration_error;
    } else {
      result = state_->devices;
    }
  }
  state_->record(result ? "hid enumerate" : "hid enumerate failed");
  return result;
}

std::unique_ptr<HidDevice> FakeHid::open(const std::string& path) {
  bool failed = false;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->open_failures.find(path);
    if (it != state_->open_failures.end()) {
      failed = true;
      state_->library_error = it->second;
    }
  }
  state_->record("hid open " + path + (failed ? " failed" : ""));
  if (failed) return nullptr;
  return std::make_unique<FakeDevice>(state_, path);
}

std::optional<std::string> FakeHid::error() {
  std::lock_guard lock(state_->mutex);
  return state_->library_error;
}

// ---- FakePause

void FakePause::permit(int count) {
  {
    std::lock_guard lock(mutex_);
    // Permits accumulate, so permit(2) lets the next two pauses return at once.
    permits_ += count;
  }
  changed_.notify_all();
}

std::size_t FakePause::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool FakePause::wait_started(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return started_ >= count; });
}

bool FakePause::wait(std::chrono::milliseconds duration, std::stop_token stop) {
  if (timeline_ != nullptr) timeline_->add("pause " + std::to_string(duration.count()) + "ms");
  std::unique_lock lock(mutex_);
  // Counted before blocking, so wait_started also sees a pause that is still waiting for a permit.
  ++started_;
  changed_.notify_all();
  // The stop-token wait returns the predicate, so a stop without a permit gives false and consumes
  // nothing.
  if (!changed_.wait(lock, stop, [&] { return permits_ > 0; })) return false;
  --permits_;
  return true;
}

// ---- FakeApp

std::uint64_t FakeApp::emit_event(std::string_view event, const nlohmann::json& payload) {
  // The hook runs first, and the event is recorded before the throw, so a failed emit still shows
  // up in the timeline.
  if (hook_) hook_(event);
  if (timeline_ != nullptr) timeline_->add("event " + std::string(event) + " " + payload.dump());
  if (fail_) throw std::runtime_error("page gone");
  return 1;
}

}  // namespace tavrin::headset::testing
