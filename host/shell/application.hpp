#pragma once
// The running host: plug-in services, the window `main`, the page bridge and
// the start-up step, around one application handle.
#include <QObject>
#include <QStringList>

#include "core/app_handle.hpp"
#include "core/config.hpp"
#include "core/dispatch.hpp"
#include "core/events.hpp"
#include "subsystems.hpp"

class QWebEngineProfile;
class QWebChannel;
class QNetworkAccessManager;
class QTimer;

namespace tavrin::shell {

class Bridge;
class MainWindow;
class SingleInstance;
class WebPage;

class Application : public QObject, public AppHandle {
  Q_OBJECT
 public:
  Application(QStringList args, HostConfig config, QString instance_name);
  ~Application() override;

  // Assembles services, shared state, handlers and the window. False when
  // another instance turned out to be running (the arguments were handed over).
  bool assemble();
  // Runs once before the event loop; a failure ends the program.
  Result<void> startup();

  std::uint64_t emit_event(std::string_view event, const Json& payload) override;
  std::uint64_t emit_event_json(std::string_view event, std::string payload_json) override;
  bool wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) override;
  void show_main_window() override;
  void post(std::function<void()> task) override;

 private:
  void on_second_instance(const QStringList& args, const QString& cwd);
  void install_scripts(const QString& token);
  void watch_service();

  QStringList args_;
  HostConfig config_;
  QString instance_name_;
  EventHub hub_;
  Dispatcher dispatcher_;
  SingleInstance* single_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  MainWindow* window_ = nullptr;
  WebPage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  Bridge* bridge_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  QTimer* probe_ = nullptr;

  std::unique_ptr<HostContext> context_;
  std::unique_ptr<Subsystem> telephony_, updater_, camera_, tray_, headset_;
};

}  // namespace tavrin::shell
