// The dial-link service and the intake of telephone links: registration with
// the operating system at every start, links of the own command line, of a
// second start and of the service's event.
#include <QTimer>
#include <QUrl>
#include <thread>

#include "subsystems.hpp"
#include "telephony/dial_link.hpp"
#include "telephony/registration.hpp"
#include "telephony/telephony_commands.hpp"

namespace tavrin::shell {
namespace {

constexpr int kRegistrationDelayMs = 5000;

class TelephonySubsystem final : public Subsystem {
 public:
  ~TelephonySubsystem() override {
    if (hub_ != nullptr) hub_->unlisten(listener_);
    if (registering_.joinable()) registering_.join();
  }

  void assemble(HostContext& ctx) override {
    telephony::install_telephony_commands(ctx.dispatcher, pending_, *registration_);
  }

  Result<void> start(HostContext& ctx) override {
    // 4.–5. The registrations start programs on Linux (xdg-mime, a shell
    // script that runs a dozen more) and take a moment: off the main thread,
    // and only once the page has loaded, so that on a small machine they do not
    // compete with the start of the user interface (5 s at the latest).
    auto begin = [this] {
      if (registering_.joinable()) return;
      registering_ =
          std::thread([registration = registration_.get()] { telephony::register_with_system(*registration); });
    };
    QObject::connect(&ctx.page, &QWebEnginePage::loadFinished, &guard_, begin, Qt::SingleShotConnection);
    QTimer::singleShot(kRegistrationDelayMs, &guard_, begin);

    // 6. The dial-link service's event, for the life of the process.
    hub_ = &ctx.hub;
    listener_ = ctx.hub.listen(std::string(events::kDeepLink), [this, &app = ctx.app](const Json& payload) {
      telephony::take_in_deep_link_event(app, pending_, payload);
    });

    // 7. Links of the own command line, after the program path.
    for (qsizetype i = 1; i < ctx.args.size(); ++i) take_in_argument(ctx, ctx.args[i]);
    return {};
  }

  void second_instance(HostContext& ctx, const QStringList& args) override {
    // The dial-link service looks first: a start with exactly one argument
    // besides the program, a URL of one of its schemes, becomes its current
    // link and is reported in the URL parser's normalised form.
    if (args.size() == 2) {
      const QUrl url(args[1]);
      const QString scheme = url.scheme();
      if (url.isValid() && !url.isRelative() && (scheme == QLatin1String("tel") || scheme == QLatin1String("callto"))) {
        current_link_ = url.toString(QUrl::FullyEncoded);
        ctx.app.emit_event(events::kDeepLink, Json::array({current_link_.toStdString()}));
      }
    }
    // Then every argument, the program path included. A single link is thus
    // taken in twice; the pending slot hands its number out once.
    for (const QString& arg : args) take_in_argument(ctx, arg);
  }

 private:
  void take_in_argument(HostContext& ctx, const QString& arg) {
    const std::string text = arg.toStdString();
    if (telephony::is_dial_link_argument(text)) telephony::handle_dial_link(ctx.app, pending_, text);
  }

  telephony::PendingDial pending_;
  std::unique_ptr<telephony::Registration> registration_ = telephony::make_system_registration();
  std::thread registering_;
  QObject guard_;  // ends the pending start of the registrations with the subsystem
  EventHub* hub_ = nullptr;
  std::uint64_t listener_ = 0;
  QString current_link_;
};

}  // namespace

std::unique_ptr<Subsystem> make_telephony() { return std::make_unique<TelephonySubsystem>(); }

}  // namespace tavrin::shell
