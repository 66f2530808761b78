#pragma once
// The updater as the page drives it:
//   "plugin:updater|check" {options}        -> null, or a descriptor kept under a resource id
//   "plugin:updater|download" {rid, onEvent} -> fetches the payload with progress on the
//        page's channel, checks its signature and keeps the verified bytes under the rid
//   "plugin:updater|install" {rid}           -> installs the bytes kept by "download"
//   "plugin:updater|download_and_install" {rid, onEvent} -> both in one call
//   "plugin:resources|close" {rid}           -> forgets the descriptor (and cancels its download)
// Progress goes to the event "channel://<onEvent>": {event: "Started", data: {contentLength}}
// (0 when the server does not say), {event: "Progress", data: {chunkLength}} as bytes
// arrive, {event: "Finished"} when the payload is complete.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/dispatch.hpp"
#include "core/result.hpp"
#include "feed.hpp"
#include "http.hpp"
#include "install.hpp"

namespace tavrin::updater {

using Json = nlohmann::json;

struct UpdaterSettings {
  std::string feed_url;    // "" when no service is configured
  std::string public_key;  // built in; empty refuses every install
  std::string current_version;
  std::string platform;
  std::filesystem::path program;  // the running program's own file
  HttpLimits feed_limits{std::chrono::milliseconds(10000), std::chrono::milliseconds(30000),
                         std::chrono::seconds(30), 1 << 20, 5};
  HttpLimits download_limits{std::chrono::milliseconds(10000), std::chrono::milliseconds(0),
                             std::chrono::seconds(30), std::size_t{512} << 20, 5};
};

class Updater {
 public:
  Updater(UpdaterSettings settings, AppHandle& app);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  Result<Json> check(const Json& options);
  Result<Json> download(std::uint64_t rid, std::optional<std::uint64_t> channel);
  Result<Json> install(std::uint64_t rid);
  Result<Json> download_and_install(std::uint64_t rid, std::optional<std::uint64_t> channel);
  Result<Json> close(std::uint64_t rid);

  // Stops running downloads (the process is ending).
  void cancel_all();

  // Runs after a successful install, on the installing thread.
  void set_installed_hook(std::function<void(const InstallOutcome&)> hook);

 private:
  struct Entry;
  std::shared_ptr<Entry> find(std::uint64_t rid);
  Result<void> fetch_verified(Entry& e, std::optional<std::uint64_t> channel);
  Result<void> install_kept(Entry& e);

  UpdaterSettings settings_;
  AppHandle& app_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, std::shared_ptr<Entry>> entries_;
  std::function<void(const InstallOutcome&)> installed_hook_;
};

// The five commands above on `dispatcher`; network and disk work on workers.
void install_updater_commands(Dispatcher& dispatcher, std::shared_ptr<Updater> updater);

}  // namespace tavrin::updater
