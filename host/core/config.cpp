/*
 * Builds the host configuration from a build-time service URL and environment variables, reducing
 * URLs to origins. origin_of turns a URL into lowercase scheme and host plus any non-default port,
 * and load_config keeps the service URL only in that form. HostConfig then derives the window URL,
 * the allowed origins and the update feed URL from that origin and the dev-server flag.
 */
#include "config.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "identity.hpp"

namespace tavrin {
namespace {

// Characters go through unsigned char so bytes above 127 reach tolower as non-negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Rejects the empty string; origin_of only calls it for a non-empty port.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

// Each call reads the process environment anew; an unset variable gives nullopt, one set to empty
// gives an empty string.
EnvLookup process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::optional<std::string> origin_of(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  std::string scheme = lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https" && scheme != kLocalScheme) return std::nullopt;

  std::string_view rest = url.substr(sep + 3);
  // The authority ends at the first '/', '?' or '#', or at the end of the string when none
  // follows.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  // Bracketed IPv6 hosts keep their brackets, and only a colon followed by the port may come after
  // the closing bracket.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!port.empty() && !all_digits(port)) return std::nullopt;
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};

  std::string origin = scheme + "://" + lower(host);
  if (!port.empty()) {
    // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) about `"..." + std::string(...)`.
    origin += ':';
    origin += port;
  }
  return origin;
}

std::string HostConfig::local_url() { return std::string(kLocalOrigin) + "/?v=" + std::string(kVersion); }

// The dev server takes precedence over a service URL, which takes precedence over the embedded
// local page.
std::string HostConfig::window_url() const {
  if (dev_server) return std::string(kDevServerUrl);
  if (service_url.empty()) return local_url();
  return service_url + "/?v=" + std::string(kVersion);
}

std::vector<std::string> HostConfig::allowed_origins() const {
  std::vector<std::string> origins{std::string(kLocalOrigin)};
  if (!service_url.empty()) origins.push_back(service_url);
  // Dereferenced without a check, so kDevServerUrl must be a URL that origin_of accepts.
  if (dev_server) origins.push_back(*origin_of(kDevServerUrl));
  return origins;
}

// Empty when no service is configured, so callers get an empty feed URL rather than a bare path.
std::string HostConfig::update_feed_url() const { return service_url.empty() ? std::string() : service_url + "/dl/latest.json"; }

HostConfig load_config(std::string_view build_service_url, const EnvLookup& env) {
  HostConfig config;
  std::string configured(build_service_url);
  // An empty environment value is ignored and the build-time URL is kept.
  if (auto v = env("TAVRIN_SERVICE_URL"); v && !v->empty()) configured = *v;
  // Only an http or https origin is stored: a URL that origin_of rejects, or one with the local
  // scheme, leaves service_url empty; rfind from position 0 tests for the prefix.
  if (auto origin = origin_of(configured); origin && origin->rfind(std::string(kLocalScheme) + ":", 0) != 0) {
    config.service_url = *origin;
  }
  // Only the exact value '1' turns the dev server on; any other value leaves it off.
  if (auto v = env("TAVRIN_DEV_SERVER"); v && *v == "1") config.dev_server = true;
  return config;
}

}  // namespace tavrin
