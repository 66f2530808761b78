#pragma once
// The host's own origin (tavrin://app) serving the client files kept in the program.
#include <QWebEngineUrlSchemeHandler>

namespace tavrin::shell {

// Must run before the QApplication exists.
void register_local_scheme();

class LocalSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace tavrin::shell
