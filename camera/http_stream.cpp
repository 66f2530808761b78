/*
 * Wraps one libcurl easy transfer in a multi handle, so the response body is pulled at the
 * reader's pace instead of being pushed through callbacks. open sets up the request and pumps
 * until the final response's headers are in. read hands out buffered body bytes and pumps again
 * only once that buffer is drained. The header callback tracks each response block to tell
 * redirects and interim answers from the final one, and the body callback appends to the pending
 * buffer. A stop mark can wake the poll through curl_multi_wakeup, which ends the wait with
 * kStoppedError.
 */
#include "http_stream.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/identity.hpp"

namespace tavrin::camera {
namespace {

void global_init() {
  static std::once_flag once;
  // curl_global_init must run once per process before other curl use and is not thread-safe;
  // call_once also makes concurrent first opens wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only the text is lower-cased, so the prefix must already be lower case, as both callers pass it.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view strip_ows(std::string_view v) {
  auto ows = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && ows(v.front())) v.remove_prefix(1);
  while (!v.empty() && ows(v.back())) v.remove_suffix(1);
  return v;
}

// How long one wait for the network lasts at most; a stop or new data ends it earlier.
constexpr int kPollMs = 1000;

}  // namespace

// Owns the two handles. The easy handle leaves the multi handle before either is cleaned up, the
// order libcurl asks for.
struct HttpStream::Curl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool added = false;
  char error[CURL_ERROR_SIZE] = {};

  Curl() = default;
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;
  ~Curl() {
    if (added) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

HttpStream::HttpStream() : curl_(std::make_unique<Curl>()) {}

HttpStream::~HttpStream() {
  // The wake-up uses the multi handle: gone before the handle goes.
  if (stop_ != nullptr) stop_->clear_wake();
}

Result<std::unique_ptr<HttpStream>> HttpStream::open(const std::string& url, const HttpOptions& options,
                                                      StopMark* stop) {
  global_init();
  std::unique_ptr<HttpStream> s(new HttpStream());
  Curl& c = *s->curl_;
  c.easy = curl_easy_init();
  c.multi = curl_multi_init();
  if (c.easy == nullptr || c.multi == nullptr) return fail("HTTP-Client kann nicht angelegt werden");

  static const std::string agent = std::string(kProgramName) + "/" + std::string(kVersion);
  CURL* e = c.easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c.error);
  // Keeps libcurl from using signals for its timeouts, which matters when transfers run on threads
  // other than the main one.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Makes a status of 400 or above end the transfer with an error, which pump records in failure_.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 65536L);
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  }
  if (options.total_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpStream::on_header);
  // Both callbacks receive the HttpStream itself. It lives on the heap behind the unique_ptr, so
  // the pointer stays valid while the object is handed back to the caller.
  curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpStream::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
  if (CURLMcode m = curl_multi_add_handle(c.multi, e); m != CURLM_OK) return fail(curl_multi_strerror(m));
  c.added = true;

  if (stop != nullptr) {
    s->stop_ = stop;
    // The wake-up captures the multi handle, which is why the destructor clears it before Curl is
    // freed.
    stop->set_wake([multi = c.multi] { curl_multi_wakeup(multi); });
  }
  // Returns once the headers are done or the transfer has finished. An early failure, such as a
  // refused connection or a 404, is reported here rather than on the first read.
  TRY(s->pump(true));
  if (s->finished_ && !s->failure_.empty()) return fail(s->failure_);
  return s;
}

std::string HttpStream::error_text(int code) const {
  if (curl_->error[0] != '\0') return curl_->error;
  return curl_easy_strerror(static_cast<CURLcode>(code));
}

Result<void> HttpStream::pump(bool until_headers) {
  for (;;) {
    int running = 0;
    CURLMcode m = curl_multi_perform(curl_->multi, &running);
    if (m != CURLM_OK) return fail(curl_multi_strerror(m));
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(curl_->multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      finished_ = true;
      if (msg->data.result != CURLE_OK) failure_ = error_text(msg->data.result);
    }
    // Stops as soon as what the caller waits for exists: in header mode the final headers, in body
    // mode unread bytes in pending_.
    if (finished_ || (until_headers ? headers_done_ : pending_pos_ < pending_.size())) return {};
    // The stop mark is checked only when nothing is ready, so data that has already arrived is
    // still handed out first.
    if (stop_ != nullptr && stop_->is_set()) {
      stopped_ = true;
      return fail(std::string(kStoppedError));
    }
    // Sleeps at most kPollMs. Socket activity or curl_multi_wakeup from the stop mark ends it
    // sooner, and the loop then performs again.
    m = curl_multi_poll(curl_->multi, nullptr, 0, kPollMs, nullptr);
    if (m != CURLM_OK) return fail(curl_multi_strerror(m));
  }
}

Result<std::size_t> HttpStream::read(char* buffer, std::size_t capacity) {
  for (;;) {
    if (pending_pos_ < pending_.size()) {
      const std::size_t n = std::min(capacity, pending_.size() - pending_pos_);
      std::memcpy(buffer, pending_.data() + pending_pos_, n);
      pending_pos_ += n;
      return n;
    }
    // pending_ is reset only after it is fully read, so it holds just what arrived since the last
    // drain.
    pending_.clear();
    pending_pos_ = 0;
    // A finished transfer with no failure text is a clean end; returning 0 tells the reader the
    // stream is over.
    if (finished_) {
      if (!failure_.empty()) return fail(failure_);
      return std::size_t{0};
    }
    TRY(pump(false));
  }
}

std::size_t HttpStream::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* s = static_cast<HttpStream*>(self);
  const std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response: a redirect or an interim answer may have come before.
    s->block_type_.reset();
    s->block_location_ = false;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(s->curl_->easy, CURLINFO_RESPONSE_CODE, &code);
    s->status_ = code;
    // Only the block that ends here is copied, so after a redirect the final response's type
    // replaces the earlier one.
    s->content_type_ = s->block_type_;
    // libcurl follows every 3xx that names a location; a status of 400 or
    // above ends in a failure instead. Anything else is the answer.
    const bool interim = code < 200 || (code >= 300 && code < 400 && s->block_location_) || code >= 400;
    if (!interim) s->headers_done_ = true;
  } else if (starts_with_nocase(line, "content-type:")) {
    // Within one block only the first Content-Type header is kept; the text after the 13-character
    // key is trimmed.
    if (!s->block_type_) s->block_type_ = std::string(strip_ows(line.substr(13)));
  } else if (starts_with_nocase(line, "location:")) {
    if (!strip_ows(line.substr(9)).empty()) s->block_location_ = true;
  }
  return size * count;
}

std::size_t HttpStream::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* s = static_cast<HttpStream*>(self);
  // Also marks the headers done in case the blank-line check missed them, so pump(true) cannot
  // wait past the start of the body.
  s->headers_done_ = true;  // only the final response's body reaches here
  s->pending_.append(data, size * count);
  return size * count;
}

}  // namespace tavrin::camera
