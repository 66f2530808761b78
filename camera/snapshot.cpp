#include "snapshot.hpp"

#include <algorithm>

#include "base64.hpp"
#include "http_stream.hpp"

namespace tavrin::camera {

Result<std::string> fetch_snapshot(const std::string& url, const SnapshotOptions& options) {
  if (!has_http_scheme(url)) return fail(std::string(kSchemeError));
  HttpOptions http;
  http.total_timeout = options.timeout;
  Result<std::unique_ptr<HttpStream>> opened = HttpStream::open(url, http);
  if (!opened.ok()) return fail(opened.error());
  HttpStream& response = *opened.value();

  constexpr std::size_t kStep = 65536;
  std::string body;
  while (body.size() < options.max_bytes) {
    const std::size_t have = body.size();
    body.resize(have + std::min(kStep, options.max_bytes - have));
    Result<std::size_t> n = response.read(body.data() + have, body.size() - have);
    if (!n.ok()) return fail(n.error());
    body.resize(have + n.value());
    if (n.value() == 0) break;
  }

  const std::optional<std::string>& type = response.content_type();
  const std::string media_type = type ? type->substr(0, type->find(';')) : std::string("text/plain");
  return data_url(media_type, body);
}

}  // namespace tavrin::camera
