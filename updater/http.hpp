#pragma once
// Blocking HTTP GET over libcurl for the feed and the payload: http and https
// only (redirects included), connect and overall or stall time-outs, a size
// limit, and a cancel flag polled while the transfer runs.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"

namespace tavrin::updater {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{0};  // 0: none (long downloads); the stall limit still applies
  std::chrono::seconds stall_timeout{30};      // less than one byte per second for this long aborts
  std::size_t max_bytes = 1 << 20;
  long max_redirects = 5;
};

struct HttpText {
  long status = 0;
  std::string body;
};

// The whole body as text, whatever the status (the caller judges it).
Result<HttpText> http_get_text(const std::string& url, const HttpLimits& limits);

struct DownloadSink {
  // Once, when a successful (2xx) answer starts; nullopt without Content-Length.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::span<const std::uint8_t> chunk)> chunk;
};

// Streams a 2xx body into the sink; any other status is an error. Returns the
// number of bytes received.
Result<std::uint64_t> http_download(const std::string& url, const HttpLimits& limits, const DownloadSink& sink,
                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace tavrin::updater
