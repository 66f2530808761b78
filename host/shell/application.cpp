#include "application.hpp"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWebEnginePage>

#include "bridge.hpp"
#include "core/core_plugins.hpp"
#include "core/identity.hpp"
#include "core/logging.hpp"
#include "local_scheme.hpp"
#include "main_window.hpp"
#include "platform/paths.hpp"
#include "single_instance.hpp"
#include "web_page.hpp"
#include "window_commands.hpp"

namespace tavrin::shell {
namespace {

// The private world of the bootstrap: page scripts run in world 0 and cannot
// reach objects of another world.
constexpr quint32 kBridgeWorld = QWebEngineScript::ApplicationWorld + 7;

QString read_resource(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString random_token() {
  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QString json_text(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

}  // namespace

Application::Application(QStringList args, HostConfig config, QString instance_name)
    : args_(std::move(args)),
      config_(std::move(config)),
      instance_name_(std::move(instance_name)),
      dispatcher_(AccessRule(config_.allowed_origins())) {}

Application::~Application() {
  hub_.set_page_sink(nullptr);
  // Commands still running on workers use the dispatcher and its handlers.
  if (bridge_ != nullptr) bridge_->drain();
}

bool Application::assemble() {
  // 1. Plug-in services, single instance first.
  single_ = new SingleInstance(instance_name_, this);
  if (!single_->listen()) return false;
  connect(single_, &SingleInstance::secondInstance, this, &Application::on_second_instance);

  // 5. The window, its persistent profile and the page bridge.
  profile_ = new QWebEngineProfile(QString::fromLatin1(kIdentifier.data(), kIdentifier.size()), this);
  profile_->setPersistentStoragePath(QString::fromStdString(platform::web_profile_dir().string()));
  profile_->setCachePath(QString::fromStdString(platform::cache_dir().string()));
  // Session cookies must survive a restart, or every start would sign the user out.
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  profile_->installUrlSchemeHandler(QByteArray(kLocalScheme.data(), static_cast<int>(kLocalScheme.size())),
                                    new LocalSchemeHandler(this));
  QWebEngineSettings* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);  // the ringtone plays unasked
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  window_ = new MainWindow(hub_);
  page_ = new WebPage(profile_, dispatcher_.access(), window_);
  window_->view()->setPage(page_);

  const QString token = random_token();
  bridge_ = new Bridge(page_, dispatcher_, hub_, token, this);
  channel_ = new QWebChannel(this);
  channel_->registerObject(QStringLiteral("tavrin"), bridge_);
  page_->setWebChannel(channel_, kBridgeWorld);
  hub_.set_page_sink(
      [bridge = bridge_](const std::string& name, const std::string& payload) { return bridge->deliver(name, payload); });
  install_scripts(token);
  connect(page_, &QWebEnginePage::loadingChanged, bridge_, [bridge = bridge_](const QWebEngineLoadingInfo& info) {
    if (info.isErrorPage()) bridge->page_gone();
  });
  install_event_commands(dispatcher_, hub_);
  install_window_commands(dispatcher_, *window_);

  // The subsystems in the order of the plug-in services: dial-link service;
  // shell opening, updater and process control; the camera stream table; the
  // handlers of the tray, autostart and the headset.
  context_ = std::make_unique<HostContext>(
      HostContext{dispatcher_, hub_, *this, *window_, config_, args_, *page_, [this] { single_->close(); }});
  telephony_ = make_telephony();
  updater_ = make_updater();
  camera_ = make_camera();
  tray_ = make_tray();
  headset_ = make_headset();
  for (Subsystem* s : {telephony_.get(), updater_.get(), camera_.get(), tray_.get(), headset_.get()}) s->assemble(*context_);

  watch_service();
  page_->load(QUrl(QString::fromStdString(config_.window_url())));
  return true;
}

void Application::watch_service() {
  // When the service cannot be reached at all, the engine's error page would
  // leave the user with nothing to do. The host's own page says what is wrong,
  // and the host loads the client again as soon as the service answers.
  if (config_.service_url.empty() || config_.dev_server) return;
  network_ = new QNetworkAccessManager(this);
  probe_ = new QTimer(this);
  probe_->setInterval(5000);
  const QUrl service(QString::fromStdString(config_.service_url + "/"));
  const QUrl start(QString::fromStdString(config_.window_url()));
  connect(probe_, &QTimer::timeout, this, [this, service, start] {
    QNetworkRequest request(service);
    request.setTransferTimeout(4000);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, start] {
      reply->deleteLater();
      // Any HTTP answer means the service is there again.
      if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || !probe_->isActive()) return;
      probe_->stop();
      log_info("[window] Dienst wieder erreichbar");
      page_->load(start);
    });
  });
  connect(page_, &QWebEnginePage::loadingChanged, this, [this, start](const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        info.errorDomain() != QWebEngineLoadingInfo::ConnectionErrorDomain ||
        origin_of(info.url().toString(QUrl::FullyEncoded).toStdString()) != config_.service_url) {
      return;
    }
    log_warn("[window] Dienst nicht erreichbar: " + info.errorString().toStdString());
    QUrl offline(QString::fromLatin1(kLocalOrigin.data(), kLocalOrigin.size()) + QString::fromLatin1(kOfflinePath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("target"), start.toString(QUrl::FullyEncoded));
    query.addQueryItem(QStringLiteral("error"), info.errorString());
    offline.setQuery(query);
    page_->load(offline);
    probe_->start();
  });
}

void Application::install_scripts(const QString& token) {
  QJsonArray origins;
  QString includes;
  for (const auto& o : config_.allowed_origins()) {
    origins.append(QString::fromStdString(o));
    includes += QStringLiteral("// @include %1/*\n").arg(QString::fromStdString(o));
  }
  QJsonArray window_commands;
  for (const auto& name : window_command_names()) window_commands.append(QString::fromStdString(name));
  // Only pages of the allowed origins get the scripts at all; the scripts check again.
  const QString header = QStringLiteral("// ==UserScript==\n") + includes + QStringLiteral("// ==/UserScript==\n");

  QString api = read_resource(QStringLiteral(":/tavrin/page_api.js"));
  api.replace(QStringLiteral("__TAVRIN_ALLOWED__"), json_text(origins));
  api.replace(QStringLiteral("__TAVRIN_WINDOW_COMMANDS__"), json_text(window_commands));
  QWebEngineScript page_script;
  page_script.setName(QStringLiteral("tavrin-api"));
  page_script.setSourceCode(header + api);
  page_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  page_script.setWorldId(QWebEngineScript::MainWorld);
  page_script.setRunsOnSubFrames(false);

  QString boot = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
                 read_resource(QStringLiteral(":/tavrin/bootstrap.js"));
  boot.replace(QStringLiteral("__TAVRIN_ALLOWED__"), json_text(origins));
  boot.replace(QStringLiteral("__TAVRIN_TOKEN__"), QStringLiteral("\"%1\"").arg(token));
  QWebEngineScript bootstrap;
  bootstrap.setName(QStringLiteral("tavrin-bootstrap"));
  bootstrap.setSourceCode(header + boot);
  bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bootstrap.setWorldId(kBridgeWorld);
  bootstrap.setRunsOnSubFrames(false);

  page_->scripts().insert(bootstrap);
  page_->scripts().insert(page_script);
}

Result<void> Application::startup() {
  // 1. Logging.
  if (auto r = setup_logging({platform::log_dir()}); !r.ok()) return r;

  // 2. Silent start or the window.
  if (args_.contains(QString::fromLatin1(kMinimizedSwitch.data(), kMinimizedSwitch.size()))) {
    log_info("[autostart] still gestartet — nur Infobereich");
  } else {
    show_main_window();
  }
  // 3. The notification-area icon; 4.-7. registrations and dial links; 8. the headset.
  for (Subsystem* s : {tray_.get(), telephony_.get(), headset_.get(), camera_.get(), updater_.get()}) {
    if (auto r = s->start(*context_); !r.ok()) return r;
  }
  return {};
}

void Application::on_second_instance(const QStringList& args, const QString& /*cwd*/) {
  telephony_->second_instance(*context_, args);
  // Starting the program again always brings the running window forward.
  show_main_window();
}

std::uint64_t Application::emit_event(std::string_view event, const Json& payload) { return hub_.emit(event, payload); }

std::uint64_t Application::emit_event_json(std::string_view event, std::string payload_json) {
  return hub_.emit_json(event, std::move(payload_json));
}

bool Application::wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) {
  // The page acknowledges on the main thread: waiting there would only block it.
  if (QThread::currentThread() == thread()) return false;
  return seq == 0 || bridge_ == nullptr || bridge_->wait_delivered(seq, timeout);
}

void Application::show_main_window() {
  if (QThread::currentThread() != thread()) {
    post([this] { show_main_window(); });
    return;
  }
  if (window_ != nullptr) window_->bring_forward();
}

void Application::post(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace tavrin::shell
