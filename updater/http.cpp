/*
 * Runs one blocking GET with libcurl, either collecting the body as text or streaming it into a
 * DownloadSink. Both entry points fill a Transfer and hand it to perform, which configures a fresh
 * curl handle from HttpLimits and points the write and progress callbacks at that Transfer. The
 * callbacks stop a transfer by returning a value curl treats as failure, and they record the
 * reason in flags. perform checks those flags before curl's own result, so the caller gets the
 * specific reason.
 */
#include "http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/identity.hpp"

namespace tavrin::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

void global_init() {
  // call_once makes curl_global_init run a single time even when several threads start transfers.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpLimits* limits = nullptr;
  const DownloadSink* sink = nullptr;  // streaming; else the body collects
  const std::atomic<bool>* cancel = nullptr;
  CURL* curl = nullptr;
  std::string body;
  // Counts every byte handed over in both modes; http_download returns this count.
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;
  bool cancelled = false;
  long refused_status = 0;  // a non-2xx answer to a download
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // The limit is checked before counting. Returning 0 instead of n makes curl abort with a write
  // error. With max_bytes 1048576 and 1048000 already received, a 1000-byte chunk stops the
  // transfer.
  if (t->received + n > t->limits->max_bytes) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (t->sink == nullptr) {
    t->body.append(data, n);
    return n;
  }
  // A download reads the status on its first chunk, once the headers are in, so a non-2xx answer
  // is refused before the sink sees anything.
  if (!t->started) {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      t->refused_status = status;
      return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->started = true;
    if (t->sink->started) {
      t->sink->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
    }
  }
  if (t->sink->chunk) t->sink->chunk({reinterpret_cast<const std::uint8_t*>(data), n});
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero return aborts the transfer. This callback only runs because NOPROGRESS is switched
  // off below.
  if (t->cancel != nullptr && t->cancel->load()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

Result<long> perform(const std::string& url, Transfer& t) {
  global_init();
  CurlPtr curl(curl_easy_init());
  if (!curl) return fail("HTTP-Client konnte nicht angelegt werden");
  t.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  const std::string agent = std::string(kProgramName) + "/" + std::string(kVersion);
  const HttpLimits& l = *t.limits;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  // Both the first request and any redirect target are limited to http and https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, l.max_redirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(l.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(l.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(l.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = curl_easy_perform(c);
  // Each of these three flags means a callback made curl fail. They are tested before rc so their
  // specific message replaces curl's generic write or abort error.
  if (t.cancelled) return fail("Abgebrochen");
  if (t.too_large) return fail("Antwort ist größer als erlaubt (" + std::to_string(l.max_bytes) + " Bytes)");
  if (t.refused_status != 0) return fail("Server antwortete mit HTTP " + std::to_string(t.refused_status));
  if (rc != CURLE_OK) return fail(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

Result<HttpText> http_get_text(const std::string& url, const HttpLimits& limits) {
  Transfer t;
  t.limits = &limits;
  auto status = TRY(perform(url, t));
  return HttpText{status, std::move(t.body)};
}

Result<std::uint64_t> http_download(const std::string& url, const HttpLimits& limits, const DownloadSink& sink,
                                    const std::atomic<bool>* cancel) {
  Transfer t;
  t.limits = &limits;
  t.sink = &sink;
  t.cancel = cancel;
  auto status = TRY(perform(url, t));
  // This is needed as well as the check in on_data. An empty body never calls on_data, so a
  // non-2xx answer without content would otherwise pass.
  if (status < 200 || status > 299) {
    return fail("Server antwortete mit HTTP " + std::to_string(status));
  }
  if (!t.started) {  // an empty body never reached the data callback
    t.started = true;
    if (sink.started) sink.started(0);
  }
  return t.received;
}

}  // namespace tavrin::updater
