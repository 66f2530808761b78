#pragma once
// Where the window points and which origins may call the host. The service
// address is a build-time setting that the environment may override for
// development and tests.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Reads one environment variable; tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup process_env();

struct HostConfig {
  std::string service_url;   // normalised origin of the service ("" when none is configured)
  bool dev_server = false;   // TAVRIN_DEV_SERVER=1: load the Vite dev server instead

  // The address the main window loads at start.
  std::string window_url() const;
  // The same page from the host's own origin (used when no service is configured).
  static std::string local_url();
  // The two origins (plus the dev server's in a dev run) admitted by the access rule.
  std::vector<std::string> allowed_origins() const;
  // Endpoint of the update feed ("" without a service).
  std::string update_feed_url() const;
};

// build_service_url: the value compiled in (CMake cache TAVRIN_SERVICE_URL).
HostConfig load_config(std::string_view build_service_url, const EnvLookup& env);

// "scheme://host[:port]" in lower case, default ports dropped; nullopt when the
// text is not an absolute http(s) or local-scheme address.
std::optional<std::string> origin_of(std::string_view url);

}  // namespace tavrin
