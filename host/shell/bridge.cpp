#include "bridge.hpp"

#include <QMetaObject>
#include <QThreadPool>
#include <QWebEnginePage>

#include "core/config.hpp"
#include "core/identity.hpp"

namespace tavrin::shell {

Bridge::Bridge(QWebEnginePage* page, Dispatcher& dispatcher, EventHub& hub, QString token, QObject* parent)
    : QObject(parent), page_(page), dispatcher_(dispatcher), hub_(hub), token_(std::move(token)) {
  workers_.setMaxThreadCount(16);
  workers_.setExpiryTimeout(60000);
}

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
  std::string name = command.toStdString();
  if (args.is_discarded()) {
    send_reply(id, Reply::reject("Befehl \"" + name + "\": Argumente sind kein JSON"));
    return;
  }
  Caller who = caller();  // taken now: the page may navigate while a worker runs
  if (!dispatcher_.runs_on_worker(name)) {
    send_reply(id, dispatcher_.dispatch(who, name, args));
    return;
  }
  workers_.start([this, guard = QPointer<Bridge>(this), id, who, name, args] {
    Reply r = dispatcher_.dispatch(who, name, args);
    if (guard) QMetaObject::invokeMethod(guard.data(), [this, id, r] { send_reply(id, r); }, Qt::QueuedConnection);
  });
}

void Bridge::send_reply(double id, const Reply& r) {
  Q_EMIT reply(id, r.ok, QString::fromStdString(r.value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void Bridge::attach(const QString& token) {
  if (token != token_) return;
  page_gone();
}

void Bridge::drain() { workers_.waitForDone(5000); }

void Bridge::page_gone() {
  hub_.clear_page_listeners();
  // Whatever the previous document did not handle, it never will.
  {
    std::lock_guard lock(delivery_mutex_);
    handled_ = sent_;
  }
  delivered_.notify_all();
}

void Bridge::ack(const QString& token, double seq) {
  if (token != token_) return;
  {
    std::lock_guard lock(delivery_mutex_);
    auto n = static_cast<std::uint64_t>(seq);
    if (n > handled_ && n <= sent_) handled_ = n;
  }
  delivered_.notify_all();
}

std::uint64_t Bridge::deliver(const std::string& name, const std::string& payload_json) {
  std::uint64_t seq;
  {
    std::lock_guard lock(delivery_mutex_);
    seq = ++sent_;
  }
  QString n = QString::fromStdString(name);
  QString p = QString::fromStdString(payload_json);
  // Signals rather than runJavaScript: one fixed script source keeps the
  // renderer's memory flat at high event rates.
  QMetaObject::invokeMethod(
      this, [this, seq, n, p] { Q_EMIT event(static_cast<double>(seq), n, p); }, Qt::QueuedConnection);
  return seq;
}

bool Bridge::wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) {
  std::unique_lock lock(delivery_mutex_);
  return delivered_.wait_for(lock, timeout, [&] { return handled_ >= seq; });
}

}  // namespace tavrin::shell
