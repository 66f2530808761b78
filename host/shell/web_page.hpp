#pragma once
// The page of the window `main`: it stays on the allowed origins and grants
// the devices the client needs to those origins only.
#include <QWebEnginePage>

#include "core/access.hpp"

namespace tavrin::shell {

class WebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  WebPage(QWebEngineProfile* profile, const AccessRule& rule, QObject* parent = nullptr);

  bool is_allowed(const QUrl& url) const;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  const AccessRule& rule_;
};

}  // namespace tavrin::shell
