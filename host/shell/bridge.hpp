#pragma once
// The host end of the page bridge: a QWebChannel object reached only from the
// bootstrap in the private script world. Every call is checked against the
// launch token and the access rule before it is dispatched.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/dispatch.hpp"
#include "core/events.hpp"

class QWebEnginePage;

namespace tavrin::shell {

class Bridge : public QObject {
  Q_OBJECT

 public:
  Bridge(QWebEnginePage* page, Dispatcher& dispatcher, EventHub& hub, QString token, QObject* parent = nullptr);

  // Delivers an event to the page; safe from any thread. Returns its sequence number.
  std::uint64_t deliver(const std::string& name, const std::string& payload_json);
  // Blocks until the page has handled delivery `seq`; false on time-out.
  bool wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout);
  // The window now shows a document without the bridge (an error page): its
  // listeners are gone and nothing in flight will be handled.
  void page_gone();
  // Waits for commands still running on workers (they use the dispatcher).
  void drain();

 public Q_SLOTS:
  void call(const QString& token, double id, const QString& command, const QString& args_json);
  // A new document has connected: listeners of the previous one are gone.
  void attach(const QString& token);
  // The page has handled every event up to `seq`.
  void ack(const QString& token, double seq);

 Q_SIGNALS:
  void reply(double id, bool ok, const QString& value_json);
  void event(double seq, const QString& name, const QString& payload_json);

 private:
  Caller caller() const;
  void send_reply(double id, const Reply& r);

  QPointer<QWebEnginePage> page_;
  Dispatcher& dispatcher_;
  EventHub& hub_;
  QString token_;
  // Commands that wait on the network get threads of their own, so that a few
  // slow cameras cannot hold up the rest (the global pool has one per core).
  QThreadPool workers_;

  std::mutex delivery_mutex_;
  std::condition_variable delivered_;
  std::uint64_t sent_ = 0;     // last sequence number handed to the page
  std::uint64_t handled_ = 0;  // last one the page acknowledged
};

}  // namespace tavrin::shell
