/*
 * Drives the page's update flow. check reads the feed and, only when the offered version is newer
 * than the installed one, stores an Entry under a fresh resource id. download streams the payload
 * into memory, reports progress on the page's channel and keeps the payload only once its
 * signature verifies. install takes those bytes out, hands them to install_payload and runs the
 * installed hook. mutex_ guards the entry map, the id counter and the hook, while each Entry has
 * its own busy flag, cancel flag and mutex.
 */
#include "updater.hpp"

#include <cmath>

#include "core/logging.hpp"
#include "minisign.hpp"

namespace tavrin::updater {

// One offered release. busy admits one operation at a time, cancel is handed to http_download, and
// verified is set by fetch_verified and swapped out by install_kept.
struct Updater::Entry {
  Release release;
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
  std::mutex mutex;                              // guards `verified`
  std::optional<std::vector<std::uint8_t>> verified;  // only bytes whose signature held
};

namespace {

constexpr double kMaxId = 9007199254740991.0;  // 2^53 - 1: exact in a JSON number

// One operation per resource at a time.
class BusyGuard {
 public:
  // exchange returns the old value, so only the guard that flipped the flag from false to true
  // holds it, and only that guard clears it on destruction.
  explicit BusyGuard(std::atomic<bool>& flag) : flag_(flag), held_(!flag.exchange(true)) {}
  ~BusyGuard() {
    if (held_) flag_.store(false);
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<bool>& flag_;
  bool held_;
};

// Progress to the page's channel. A slow page gets chunk lengths summed up
// rather than a growing queue: a new message goes out only once the page has
// handled the previous one.
class Channel {
 public:
  // Without an onEvent id the name stays empty, and send then drops every message.
  Channel(AppHandle& app, std::optional<std::uint64_t> id)
      : app_(app), name_(id ? "channel://" + std::to_string(*id) : std::string()) {}

  void started(std::optional<std::uint64_t> length) {
    send({{"event", "Started"}, {"data", {{"contentLength", length.value_or(0)}}}});
  }
  void chunk(std::size_t n) {
    pending_ += n;
    // A zero timeout only polls. If the page has not handled the last message, n stays in
    // pending_, so three 65536-byte chunks arriving meanwhile go out later as one Progress of
    // 196608.
    if (app_.wait_delivered(last_, std::chrono::milliseconds(0))) flush();
  }
  void finished() {
    // Flushing first makes the Progress lengths add up to every byte received before Finished is
    // sent.
    flush();
    send({{"event", "Finished"}});
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  void send(const Json& message) {
    if (!name_.empty()) last_ = app_.emit_event(name_, message);
  }

  AppHandle& app_;
  std::string name_;
  std::uint64_t last_ = 0;
  std::uint64_t pending_ = 0;
};

Result<std::uint64_t> id_arg(const Args& args, std::string_view key) {
  const double d = TRY(args.number(key));
  // The negated test also refuses NaN. A value of 3.5 fails the floor check, and -1 or anything
  // above kMaxId fails the range check.
  if (!(d >= 0 && d <= kMaxId) || std::floor(d) != d) {
    return fail("Befehl \"" + std::string(args.command()) + "\": Argument \"" + std::string(key) +
                "\" muss eine ganze Zahl sein");
  }
  return static_cast<std::uint64_t>(d);
}

Result<std::optional<std::uint64_t>> optional_id_arg(const Args& args, std::string_view key) {
  // An absent key yields no id, while a key that is present but invalid is an error.
  if (args.find(key) == nullptr) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(TRY(id_arg(args, key)));
}

std::string unknown_rid(std::uint64_t rid) {
  return "Unbekanntes Update (Ressource " + std::to_string(rid) + "): bitte erneut nach Updates suchen";
}

}  // namespace

Updater::Updater(UpdaterSettings settings, AppHandle& app) : settings_(std::move(settings)), app_(app) {}

Updater::~Updater() { cancel_all(); }

void Updater::set_installed_hook(std::function<void(const InstallOutcome&)> hook) {
  std::lock_guard lock(mutex_);
  installed_hook_ = std::move(hook);
}

std::shared_ptr<Updater::Entry> Updater::find(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  return it == entries_.end() ? nullptr : it->second;
}

void Updater::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& [rid, e] : entries_) e->cancel.store(true);
}

Result<Json> Updater::check(const Json& options) {
  if (settings_.feed_url.empty()) return fail("Kein Update-Feed eingerichtet (keine Dienstadresse)");
  HttpLimits limits = settings_.feed_limits;
  if (options.is_object()) {
    auto t = options.find("timeout");
    // Only a positive number replaces the total timeout, truncated to whole milliseconds: 2500.7
    // gives 2500 ms.
    if (t != options.end() && t->is_number() && t->get<double>() > 0) {
      limits.total_timeout = std::chrono::milliseconds(static_cast<long long>(t->get<double>()));
    }
  }
  auto answer = http_get_text(settings_.feed_url, limits);
  if (!answer.ok()) return fail("Update-Feed nicht erreichbar: " + answer.error());
  const long status = answer.value().status;
  // A 204 returns null before the body is parsed.
  if (status == 204) return Json(nullptr);  // the service says: nothing new
  if (status < 200 || status > 299) return fail("Update-Feed nicht erreichbar: HTTP " + std::to_string(status));

  auto release = TRY(parse_feed(answer.value().body, settings_.platform));
  auto current = parse_version(settings_.current_version);
  if (!current) return fail("Eigene Version \"" + settings_.current_version + "\" ist ungültig");
  // An equal or older release also gives null, and no Entry is made.
  if (compare(release.version, *current) <= 0) return Json(nullptr);

  auto entry = std::make_shared<Entry>();
  entry->release = std::move(release);
  const Release& r = entry->release;
  Json descriptor = {
      {"currentVersion", settings_.current_version},
      {"version", r.version_text},
      {"date", r.pub_date ? Json(*r.pub_date) : Json(nullptr)},
      {"body", r.notes ? Json(*r.notes) : Json(nullptr)},
      {"rawJson", r.raw},
  };
  {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so each newer release found gets its own rid.
    const std::uint64_t rid = next_rid_++;
    entries_.emplace(rid, entry);
    descriptor["rid"] = rid;
  }
  log_info("[update] Neue Version " + r.version_text + " verfügbar (installiert: " + settings_.current_version + ")");
  return descriptor;
}

Result<void> Updater::fetch_verified(Entry& e, std::optional<std::uint64_t> channel) {
  // Without a usable key nothing could ever be installed: say so before downloading.
  auto key = TRY(parse_public_key(settings_.public_key));

  Channel progress(app_, channel);
  std::vector<std::uint8_t> bytes;
  DownloadSink sink;
  sink.started = [&](std::optional<std::uint64_t> length) {
    // Reserving only a declared length within max_bytes keeps a server's stated length from
    // forcing a larger allocation up front.
    if (length && *length <= settings_.download_limits.max_bytes) bytes.reserve(static_cast<std::size_t>(*length));
    progress.started(length);
  };
  sink.chunk = [&](std::span<const std::uint8_t> chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    progress.chunk(chunk.size());
  };
  // Passing e.cancel lets close and cancel_all reach the running transfer.
  auto got = http_download(e.release.url, settings_.download_limits, sink, &e.cancel);
  if (!got.ok()) return fail("Download des Updates fehlgeschlagen: " + got.error());
  progress.finished();

  // Bytes are stored only after verify passes. A failed check leaves any earlier verified payload
  // untouched.
  TRY(verify(key, bytes, e.release.signature));
  log_info("[update] Version " + e.release.version_text + " geladen, Signatur geprüft (" +
           std::to_string(bytes.size()) + " Bytes)");
  std::lock_guard lock(e.mutex);
  e.verified = std::move(bytes);
  return {};
}

Result<void> Updater::install_kept(Entry& e) {
  std::optional<std::vector<std::uint8_t>> payload;
  {
    std::lock_guard lock(e.mutex);
    // Swapping takes the bytes out, so one download installs at most once. A second install needs
    // a new download.
    payload.swap(e.verified);
  }
  if (!payload) return fail("Update ist noch nicht geladen: zuerst herunterladen");
  auto outcome = TRY(install_payload({settings_.program, to_string(e.release.version), *payload}));
  log_info("[update] Version " + e.release.version_text + " installiert: " + outcome.program.string());
  std::function<void(const InstallOutcome&)> hook;
  {
    // The hook is copied under mutex_ and called outside it, so a hook may call set_installed_hook
    // without deadlocking on the non-recursive mutex.
    std::lock_guard lock(mutex_);
    hook = installed_hook_;
  }
  if (hook) hook(outcome);
  return {};
}

namespace {

// Logs a failure as a warning and turns success into a JSON null for the page.
Result<Json> logged(Result<void> r) {
  if (!r.ok()) {
    log_warn("[update] " + r.error());
    return fail(r.error());
  }
  return Json(nullptr);
}

}  // namespace

Result<Json> Updater::download(std::uint64_t rid, std::optional<std::uint64_t> channel) {
  auto e = find(rid);
  if (!e) return fail(unknown_rid(rid));
  // A second operation on the same rid while one is running is refused, not queued.
  BusyGuard busy(e->busy);
  if (!busy.held()) return fail("Dieses Update wird bereits geladen oder installiert");
  return logged(fetch_verified(*e, channel));
}

Result<Json> Updater::install(std::uint64_t rid) {
  auto e = find(rid);
  if (!e) return fail(unknown_rid(rid));
  BusyGuard busy(e->busy);
  if (!busy.held()) return fail("Dieses Update wird bereits geladen oder installiert");
  return logged(install_kept(*e));
}

Result<Json> Updater::download_and_install(std::uint64_t rid, std::optional<std::uint64_t> channel) {
  auto e = find(rid);
  if (!e) return fail(unknown_rid(rid));
  BusyGuard busy(e->busy);
  if (!busy.held()) return fail("Dieses Update wird bereits geladen oder installiert");
  // Both steps run under one guard, so no other download or install can slip in between.
  if (auto r = fetch_verified(*e, channel); !r.ok()) return logged(r);
  return logged(install_kept(*e));
}

Result<Json> Updater::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(rid);
  if (it == entries_.end()) return fail("Unbekannte Ressource " + std::to_string(rid));
  // Raising cancel before erasing reaches any operation that still holds this Entry through its
  // own shared_ptr, which keeps the Entry alive.
  it->second->cancel.store(true);
  entries_.erase(it);
  return Json(nullptr);
}

void install_updater_commands(Dispatcher& dispatcher, std::shared_ptr<Updater> updater) {
  using T = Dispatcher::Thread;
  dispatcher.set_handler(
      "plugin:updater|check",
      [updater](const Args& args) -> Result<Json> { return updater->check(args.object()); },
      T::Worker);
  // Parses rid and onEvent the same way for three commands. install ignores the channel, but an
  // invalid onEvent still makes it fail.
  auto with_rid_and_channel = [updater](auto op) {
    return [updater, op](const Args& args) -> Result<Json> {
      auto rid = TRY(id_arg(args, "rid"));
      auto channel = TRY(optional_id_arg(args, "onEvent"));
      return op(*updater, rid, channel);
    };
  };
  dispatcher.set_handler("plugin:updater|download", with_rid_and_channel([](Updater& u, auto rid, auto ch) {
                           return u.download(rid, ch);
                         }),
                         T::Worker);
  dispatcher.set_handler("plugin:updater|download_and_install",
                         with_rid_and_channel([](Updater& u, auto rid, auto ch) {
                           return u.download_and_install(rid, ch);
                         }),
                         T::Worker);
  dispatcher.set_handler("plugin:updater|install", with_rid_and_channel([](Updater& u, auto rid, auto) {
                           return u.install(rid);
                         }),
                         T::Worker);
  dispatcher.set_handler("plugin:resources|close", [updater](const Args& args) -> Result<Json> {
    auto rid = TRY(id_arg(args, "rid"));
    return updater->close(rid);
  });
}

}  // namespace tavrin::updater
