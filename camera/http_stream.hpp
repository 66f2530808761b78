#pragma once
// The HTTP client of the camera relay and the snapshot fetch (libcurl): a GET
// whose response body is read as a byte stream at the reader's own pace.
// Redirects are followed (at most 5), a status of 400 or above is a failure,
// only http and https are spoken, also after a redirect.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "multipart.hpp"
#include "stop_mark.hpp"

namespace tavrin::camera {

inline constexpr std::string_view kStoppedError = "Stream wurde gestoppt";
inline constexpr std::string_view kSchemeError = "nur http(s)-URLs erlaubt";

// Camera addresses are taken only with these exact, lower-case scheme prefixes.
inline bool has_http_scheme(std::string_view url) {
  return url.substr(0, 7) == "http://" || url.substr(0, 8) == "https://";
}

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{0};  // 0: the library's default
  std::chrono::milliseconds total_timeout{0};    // 0: none (a camera stream never ends by itself)
};

class HttpStream final : public ByteSource {
 public:
  // Sends the request and waits for the final response's headers. With a stop
  // mark, setting it ends the wait (and later reads) with kStoppedError.
  static Result<std::unique_ptr<HttpStream>> open(const std::string& url, const HttpOptions& options,
                                                  StopMark* stop = nullptr);
  ~HttpStream() override;
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  long status() const { return status_; }
  // The final response's Content-Type value; none when it had no such header.
  const std::optional<std::string>& content_type() const { return content_type_; }

  Result<std::size_t> read(char* buffer, std::size_t capacity) override;
  // Whether the transfer was ended by the stop mark rather than by the camera.
  bool stopped() const { return stopped_; }

 private:
  struct Curl;
  HttpStream();
  // Runs the transfer until new body bytes or the end are there, or the stop mark is set.
  Result<void> pump(bool until_headers);
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  std::string error_text(int code) const;

  std::unique_ptr<Curl> curl_;
  StopMark* stop_ = nullptr;
  long status_ = 0;
  std::optional<std::string> content_type_;
  // Headers of the response block being received (redirects and 1xx answers come first).
  std::optional<std::string> block_type_;
  bool block_location_ = false;
  bool headers_done_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  std::string failure_;  // empty when the transfer finished well
  std::string pending_;  // body bytes received but not yet read
  std::size_t pending_pos_ = 0;
};

}  // namespace tavrin::camera
