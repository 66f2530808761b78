/*
 * Fetches one picture under a total timeout and returns it as a data: URL typed by the response's
 * Content-Type.
 */
#include "snapshot.hpp"

#include <algorithm>

#include "base64.hpp"
#include "http_stream.hpp"

namespace tavrin::camera {

Result<std::string> fetch_snapshot(const std::string& url, const SnapshotOptions& options) {
  if (!has_http_scheme(url)) return fail(std::string(kSchemeError));
  HttpOptions http;
  http.total_timeout = options.timeout;
  auto opened = TRY(HttpStream::open(url, http));
  HttpStream& response = *opened;

  constexpr std::size_t kStep = 65536;
  std::string body;
  // Reads in steps of up to 64 KiB; once max_bytes is reached the loop stops without reading on,
  // so a longer body is cut.
  while (body.size() < options.max_bytes) {
    const std::size_t have = body.size();
    body.resize(have + std::min(kStep, options.max_bytes - have));
    auto n = TRY(response.read(body.data() + have, body.size() - have));
    body.resize(have + n);
    if (n == 0) break;
  }

  const std::optional<std::string>& type = response.content_type();
  // The Content-Type is cut at its first ';', so "image/jpeg; q=1" gives "image/jpeg".
  const std::string media_type = type ? type->substr(0, type->find(';')) : std::string("text/plain");
  return data_url(media_type, body);
}

}  // namespace tavrin::camera
