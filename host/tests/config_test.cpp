/*
 * Tests origin_of on a table of addresses, and load_config's choice of window address, allowed
 * origins and update feed from the built-in service address and the environment. env_of turns a
 * map into an EnvLookup so each case controls exactly which variables exist.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/config.hpp"

namespace tavrin {
namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
  // The map is captured by value, so the lookup stays valid after the temporary passed to env_of
  // is gone.
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Origin, TableOfAddresses) {
  // Expected origins are a lower-cased scheme and host, with a default port dropped, other ports
  // kept, and user info, path, query and fragment removed; no host, a non-numeric port or empty
  // input give no origin.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://App.Orvo.de/?v=0.1.5", "https://app.orvo.de"},
      {"https://app.orvo.de:443/x", "https://app.orvo.de"},
      {"http://127.0.0.1:8080/index.html#a", "http://127.0.0.1:8080"},
      {"http://localhost:80", "http://localhost"},
      {"HTTP://user:pw@host.test:9000/p", "http://host.test:9000"},
      {"http://[::1]:5173/", "http://[::1]:5173"},
      {"tavrin://app/index.html", "tavrin://app"},
      {"https://a.test?x=1", "https://a.test"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"about:blank", std::nullopt},
      {"https://", std::nullopt},
      {"https://host:port/", std::nullopt},
      {"://host", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, origin] : cases) {
    EXPECT_EQ(origin_of(url), origin) << url;
  }
}

TEST(Config, ServiceAddressFromBuildOrEnvironment) {
  // Only the origin of the built-in address is used: its path is dropped from both the window
  // address and the allowed list.
  HostConfig built = load_config("https://app.orvo.de/ignored/path", env_of({}));
  EXPECT_EQ(built.window_url(), "https://app.orvo.de/?v=0.1.5");
  EXPECT_EQ(built.allowed_origins(), (std::vector<std::string>{"tavrin://app", "https://app.orvo.de"}));
  EXPECT_EQ(built.update_feed_url(), "https://app.orvo.de/dl/latest.json");

  HostConfig overridden = load_config("https://app.orvo.de", env_of({{"TAVRIN_SERVICE_URL", "http://127.0.0.1:4100"}}));
  EXPECT_EQ(overridden.window_url(), "http://127.0.0.1:4100/?v=0.1.5");
  EXPECT_EQ(overridden.allowed_origins(), (std::vector<std::string>{"tavrin://app", "http://127.0.0.1:4100"}));

  // Without a usable service address the window shows the embedded client.
  for (const char* value : {"", "not a url", "tavrin://app", "file:///tmp/x"}) {
    // Values with no usable service origin, including the embedded scheme itself, fall back to the
    // embedded client with no update feed.
    HostConfig none = load_config(value, env_of({}));
    EXPECT_EQ(none.window_url(), "tavrin://app/?v=0.1.5") << value;
    EXPECT_EQ(none.allowed_origins(), std::vector<std::string>{"tavrin://app"}) << value;
    EXPECT_EQ(none.update_feed_url(), "") << value;
  }

  // The dev server setting replaces the window address, and its origin is appended last to the
  // allowed list.
  HostConfig dev = load_config("https://app.orvo.de", env_of({{"TAVRIN_DEV_SERVER", "1"}}));
  EXPECT_EQ(dev.window_url(), "http://localhost:5173/");
  EXPECT_EQ(dev.allowed_origins().back(), "http://localhost:5173");
}

}  // namespace
}  // namespace tavrin
