#include "web_page.hpp"

#include <QTimer>

#include <algorithm>

#include "core/config.hpp"
#include "core/logging.hpp"

namespace tavrin::shell {

WebPage::WebPage(QWebEngineProfile* profile, const AccessRule& rule, QObject* parent)
    : QWebEnginePage(profile, parent), rule_(rule) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    // Microphone for calls, camera for QR sign-in and intercoms, notifications
    // for incoming calls; nothing for anybody else.
    bool wanted = feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture ||
                  feature == Notifications;
    setFeaturePermission(origin, feature, wanted && is_allowed(origin) ? PermissionGrantedByUser : PermissionDeniedByUser);
  });
  connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int code) {
    if (status == NormalTerminationStatus) return;
    // A crashed page would leave the user without a phone; load it again.
    log_warn("[window] Seitenprozess beendet (Status " + std::to_string(static_cast<int>(status)) + ", Code " +
             std::to_string(code) + "), Seite wird neu geladen");
    QTimer::singleShot(1000, this, [this] { triggerAction(Reload); });
  });
}

bool WebPage::is_allowed(const QUrl& url) const {
  auto origin = origin_of(url.toString(QUrl::FullyEncoded).toStdString());
  if (!origin) return false;
  const auto& allowed = rule_.origins();
  return std::find(allowed.begin(), allowed.end(), *origin) != allowed.end();
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  // Subframes may show other content (calendar widgets, camera pages); they
  // never reach the host. The window itself stays on the allowed origins.
  if (!is_main_frame || is_allowed(url)) return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
  auto origin = origin_of(url.toString(QUrl::FullyEncoded).toStdString());
  log_info("[window] Navigation abgelehnt: " + origin.value_or(url.scheme().toStdString() + ":"));
  return false;
}

}  // namespace tavrin::shell
