#pragma once
// The host's own origin (tavrin://app) serving the client files kept in the program.
#include <QWebEngineUrlSchemeHandler>

namespace tavrin::shell {

// Path of the page shown while the service cannot be reached.
inline constexpr const char* kOfflinePath = "/__tavrin/offline";

// Must run before the QApplication exists.
void register_local_scheme();

class LocalSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace tavrin::shell
