#include "local_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/assets.hpp"
#include "core/identity.hpp"
#include "core/logging.hpp"

namespace tavrin::shell {

void register_local_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(kLocalScheme.data(), static_cast<int>(kLocalScheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure so that WebRTC, getUserMedia and storage work; not Local, which
  // would make the page's requests carry "Origin: null".
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void LocalSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(kLocalHost.data(), kLocalHost.size())) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::string path = url.path(QUrl::FullyDecoded).toStdString();
  if (path == kOfflinePath) {
    // The host's own page for an unreachable service; it does not depend on the client build.
    auto* page = new QFile(QStringLiteral(":/tavrin/offline.html"), job);
    page->open(QIODevice::ReadOnly);
    job->reply("text/html", page);
    return;
  }
  const EmbeddedFile* file = find_asset(embedded_files(), path);
  if (file == nullptr) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto body = decompress(*file);
  if (!body.ok()) {
    log_error(body.error());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(body.value()));
  buffer->open(QIODevice::ReadOnly);
  // The job takes a bare media type; text files carry their charset in the page.
  std::string_view type = file->content_type.substr(0, file->content_type.find(';'));
  job->reply(QByteArray(type.data(), static_cast<int>(type.size())), buffer);
}

}  // namespace tavrin::shell
