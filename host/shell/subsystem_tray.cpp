// The notification-area icon (presence dot, tooltip, menu) and autostart.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>
#include <QSystemTrayIcon>
#include <array>

#include "core/logging.hpp"
#include "platform/program_path.hpp"
#include "subsystems.hpp"
#include "telephony/registration.hpp"
#include "tray/autostart.hpp"
#include "tray/presence_icon.hpp"

namespace tavrin::shell {
namespace {

constexpr const char* kTrayId = "main-tray";
const QString kTooltip = QStringLiteral("Orvo Tavrin");

struct MenuItem {
  const char* id;
  const char* text;  // UTF-8
};
constexpr std::array<MenuItem, 3> kMenu{{
    {"open", "Tavrin öffnen"},
    {"telapp", "Als Telefon-App festlegen\u2026"},
    {"quit", "Beenden"},
}};

QIcon to_icon(const tray::RgbaImage& image) {
  QImage rgba(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(rgba.copy()));
}

// On X11 the tray icon is an embedded widget that reports a left click when
// the button goes down; a click counts when it is released. Watching the
// widget's own mouse events gives the release there; where the platform
// reports the click itself (Windows, StatusNotifierItem), no such widget
// exists and the click signal is used as it comes.
class ReleaseClicks final : public QObject {
 public:
  explicit ReleaseClicks(std::function<void()> on_click) : on_click_(std::move(on_click)) {}

  // True when the click signal just came from a press seen here.
  bool take_press() {
    bool pressed = press_pending_;
    press_pending_ = false;
    return pressed;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
        watched->inherits("QSystemTrayIconSys")) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (type == QEvent::MouseButtonPress) {
          press_pending_ = true;
          held_ = true;
        } else if (held_) {
          held_ = false;
          on_click_();
        }
      }
    }
    return false;
  }

 private:
  std::function<void()> on_click_;
  bool press_pending_ = false;
  bool held_ = false;
};

class TraySubsystem final : public Subsystem {
 public:
  ~TraySubsystem() override {
    if (clicks_ != nullptr) qApp->removeEventFilter(clicks_.get());
    delete icon_;
    delete menu_;
  }

  void assemble(HostContext& ctx) override {
    ctx.dispatcher.set_handler("set_presence", [this](const Args& args) -> Result<Json> {
      set_presence(args.text("state").value());
      return Json(nullptr);
    });
    tray::install_autostart_commands(ctx.dispatcher, *autostart_, platform::running_program_path);
    dump_path_ = qEnvironmentVariable("TAVRIN_TEST_TRAY_DUMP");
  }

  Result<void> start(HostContext& ctx) override {
    menu_ = new QMenu();
    for (const MenuItem& item : kMenu) {
      QAction* action = menu_->addAction(QString::fromUtf8(item.text));
      action->setObjectName(QString::fromLatin1(item.id));
      QObject::connect(action, &QAction::triggered, menu_,
                       [this, &ctx, id = std::string(item.id)] { on_menu(ctx, id); });
    }

    icon_ = new QSystemTrayIcon();
    icon_->setObjectName(QString::fromLatin1(kTrayId));
    icon_->setIcon(to_icon(tray::presence_icon("offline")));
    icon_->setToolTip(kTooltip);
    icon_->setContextMenu(menu_);

    clicks_ = std::make_unique<ReleaseClicks>([&ctx] { ctx.app.show_main_window(); });
    qApp->installEventFilter(clicks_.get());
    QObject::connect(icon_, &QSystemTrayIcon::activated, menu_, [this, &ctx](QSystemTrayIcon::ActivationReason why) {
      // The right button opens the menu by itself; double clicks and the middle button do nothing.
      if (why == QSystemTrayIcon::Trigger && !clicks_->take_press()) ctx.app.show_main_window();
    });

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      // Not fatal: the icon docks as soon as a notification area appears.
      log_warn("[tray] Kein Infobereich gefunden — das Symbol erscheint, sobald einer bereitsteht");
    }
    icon_->show();
    dump();
    return {};
  }

 private:
  void on_menu(HostContext& ctx, const std::string& id) {
    if (id == "open") {
      ctx.app.show_main_window();
    } else if (id == "telapp") {
      registration_->open_telephony_settings();
    } else if (id == "quit") {
      // exit() rather than quit(): a docked tray icon once vetoed quit().
      QCoreApplication::exit(0);
    }
  }

  void set_presence(const std::string& state) {
    if (icon_ == nullptr) return;
    icon_->setIcon(to_icon(tray::presence_icon(state)));
    icon_->setToolTip(kTooltip + QStringLiteral(" \u2014 ") + QString::fromStdString(state));
    dump();
  }

  // Test hook, off unless TAVRIN_TEST_TRAY_DUMP names a file: what the tray
  // icon holds (tooltip, image as raw RGBA, menu), read back from the icon itself.
  void dump() const {
    if (dump_path_.isEmpty() || icon_ == nullptr) return;
    const QImage image = icon_->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGBA8888);
    QByteArray rgba;
    for (int y = 0; y < image.height(); ++y) {
      rgba.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    }
    QJsonArray items;
    for (QAction* action : menu_->actions()) {
      items.append(QJsonObject{{QStringLiteral("id"), action->objectName()},
                               {QStringLiteral("text"), action->text()},
                               {QStringLiteral("enabled"), action->isEnabled()}});
    }
    QJsonObject state{{QStringLiteral("id"), icon_->objectName()},
                      {QStringLiteral("tooltip"), icon_->toolTip()},
                      {QStringLiteral("visible"), icon_->isVisible()},
                      {QStringLiteral("trayAvailable"), QSystemTrayIcon::isSystemTrayAvailable()},
                      {QStringLiteral("menu"), items},
                      {QStringLiteral("width"), image.width()},
                      {QStringLiteral("height"), image.height()},
                      {QStringLiteral("rgba"), QString::fromLatin1(rgba.toBase64())}};
    QSaveFile file(dump_path_);
    if (file.open(QIODevice::WriteOnly)) {
      file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
      file.commit();
    }
  }

  std::unique_ptr<tray::AutostartStore> autostart_ = tray::make_system_autostart_store();
  std::unique_ptr<telephony::Registration> registration_ = telephony::make_system_registration();
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  std::unique_ptr<ReleaseClicks> clicks_;
  QString dump_path_;
};

}  // namespace

std::unique_ptr<Subsystem> make_tray() { return std::make_unique<TraySubsystem>(); }

}  // namespace tavrin::shell
