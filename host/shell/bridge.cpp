#include "bridge.hpp"

#include <QMetaObject>
#include <QWebEnginePage>

#include "config.hpp"
#include "identity.hpp"

namespace tavrin::shell {

Bridge::Bridge(QWebEnginePage* page, Dispatcher& dispatcher, EventHub& hub, QString token, QObject* parent)
    : QObject(parent), page_(page), dispatcher_(dispatcher), hub_(hub), token_(std::move(token)) {}

Caller Bridge::caller() const {
  // The channel lives only in the main frame's private world; the origin is
  // the one the page really shows, not what a script claims.
  Caller c;
  c.window = std::string(kMainWindow);
  c.main_frame = true;
  if (page_) c.origin = origin_of(page_->url().toString(QUrl::FullyEncoded).toStdString()).value_or("");
  return c;
}

void Bridge::call(const QString& token, double id, const QString& command, const QString& args_json) {
  if (token != token_) return;  // not from our bootstrap: no reply at all
  Json args = Json::parse(args_json.toStdString(), nullptr, false);
  Reply r;
  if (args.is_discarded()) {
    r = Reply::reject("Befehl \"" + command.toStdString() + "\": Argumente sind kein JSON");
  } else {
    r = dispatcher_.dispatch(caller(), command.toStdString(), args);
  }
  Q_EMIT reply(id, r.ok, QString::fromStdString(r.value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void Bridge::attach(const QString& token) {
  if (token != token_) return;
  hub_.clear_page_listeners();
}

void Bridge::deliver(const std::string& name, const std::string& payload_json) {
  QString n = QString::fromStdString(name);
  QString p = QString::fromStdString(payload_json);
  QMetaObject::invokeMethod(this, [this, n, p] { Q_EMIT event(n, p); }, Qt::QueuedConnection);
}

}  // namespace tavrin::shell
