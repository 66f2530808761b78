// Plug-in services 3 to 5: shell opening (with the page script for links that
// open a new window), the updater, and process control.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <filesystem>

#include "core/identity.hpp"
#include "core/logging.hpp"
#include "subsystems.hpp"
#include "updater/feed.hpp"
#include "updater/restart.hpp"
#include "updater/shell_open.hpp"
#include "updater/updater.hpp"
#include "updater/updater_key.hpp"

namespace tavrin::shell {
namespace {

// Clicks on links that would open a new window go to the system's handler
// when they point to a web, mail or telephone address. It listens after the
// page's own handlers, so a page that handles a click itself keeps it.
constexpr char kLinkScript[] = R"JS(
(function () {
  'use strict';
  if (window.top !== window) return;
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0) return;
    var path = e.composedPath ? e.composedPath() : [];
    var a = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement && path[i].hasAttribute('href')) { a = path[i]; break; }
    }
    if (!a || String(a.target).toLowerCase() !== '_blank') return;
    var url;
    try { url = new URL(a.href, document.baseURI); } catch (err) { return; }
    if (schemes.indexOf(url.protocol) < 0 || !window.__TAVRIN__) return;
    e.preventDefault();
    window.__TAVRIN__.invoke('plugin:shell|open', { path: url.href }).catch(function (err) {
      console.error('[shell] Link konnte nicht geöffnet werden:', err);
    });
  });
})();
)JS";

constexpr std::chrono::milliseconds kReplyGrace{300};

// This program's own file with symbolic links resolved (on Linux read from
// /proc/self/exe), so a start through `current` still names its version folder.
std::filesystem::path program_file() {
  return std::filesystem::path(QCoreApplication::applicationFilePath().toStdU16String());
}

Result<Json> open_external(const std::string& link) {
#if defined(Q_OS_WIN)
  bool started = QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode));
#else
  // The link is one argument of xdg-open; no shell ever sees it.
  bool started = QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(link)});
#endif
  if (!started) {
    log_warn("[shell] Link konnte nicht geöffnet werden: " + link);
    return fail("Link konnte nicht geöffnet werden: kein Standardprogramm verfügbar");
  }
  return Json(nullptr);
}

class UpdaterSubsystem final : public Subsystem {
 public:
  void assemble(HostContext& ctx) override {
    assemble_shell_open(ctx);
    assemble_updater(ctx);
    assemble_process(ctx);
  }

 private:
  static void assemble_shell_open(HostContext& ctx) {
    ctx.dispatcher.set_handler("plugin:shell|open", [](const Args& args) -> Result<Json> {
      auto path = TRY(args.text("path"));
      auto link = updater::external_link(path);
      if (!link.ok()) {
        log_warn("[shell] Link abgelehnt: " + link.error());
        return fail(link.error());
      }
      return open_external(link.value());
    });

    QString includes;
    for (const auto& o : ctx.config.allowed_origins()) {
      includes += QStringLiteral("// @include %1/*\n").arg(QString::fromStdString(o));
    }
    QWebEngineScript links;
    links.setName(QStringLiteral("tavrin-external-links"));
    links.setSourceCode(QStringLiteral("// ==UserScript==\n") + includes + QStringLiteral("// ==/UserScript==\n") +
                        QString::fromUtf8(kLinkScript));
    links.setInjectionPoint(QWebEngineScript::DocumentCreation);
    links.setWorldId(QWebEngineScript::MainWorld);
    links.setRunsOnSubFrames(false);
    ctx.page.scripts().insert(links);

    // window.open() and links in frames the script does not reach: a user's
    // click on a web, mail or telephone link still opens it; nothing else does.
    QObject::connect(&ctx.page, &QWebEnginePage::newWindowRequested, &ctx.page,
                     [](QWebEngineNewWindowRequest& request) {
                       if (!request.isUserInitiated()) return;
                       auto link = updater::external_link(
                           request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
                       if (link.ok()) (void)open_external(link.value());
                     });
  }

  void assemble_updater(HostContext& ctx) {
    updater::UpdaterSettings settings;
    settings.feed_url = ctx.config.update_feed_url();
    settings.public_key = std::string(updater::built_in_public_key());
    settings.current_version = std::string(kVersion);
    settings.platform = std::string(updater::platform_key());
    settings.program = program_file();
    updater_ = std::make_shared<updater::Updater>(settings, ctx.app);
    // A Windows installer replaces this program's files: it must end first.
    updater_->set_installed_hook([&ctx](const updater::InstallOutcome& outcome) {
      if (!outcome.must_exit) return;
      ctx.app.post([&ctx] {
        log_info("[update] Installationsprogramm läuft, das Programm wird beendet");
        ctx.release_instance();
        QCoreApplication::exit(0);
      });
    });
    updater::install_updater_commands(ctx.dispatcher, updater_);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [u = updater_] { u->cancel_all(); });
  }

  static void assemble_process(HostContext& ctx) {
    ctx.dispatcher.set_handler("plugin:process|restart", [&ctx](const Args&) -> Result<Json> {
      std::vector<std::string> argv;
      for (const QString& a : ctx.args) argv.push_back(a.toStdString());
      auto plan = updater::plan_restart(program_file(), argv);
      // Given up first, so the new start runs rather than handing over to us.
      ctx.release_instance();
      if (auto started = updater::start_after_exit(plan); !started.ok()) {
        log_error("[update] " + started.error());
        return fail(started.error());
      }
      log_info("[update] Neustart: " + plan.program.string());
      // A moment later, so the reply still reaches the page.
      QTimer::singleShot(kReplyGrace, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
      return Json(nullptr);
    });
  }

  std::shared_ptr<updater::Updater> updater_;
};

}  // namespace

std::unique_ptr<Subsystem> make_updater() { return std::make_unique<UpdaterSubsystem>(); }

}  // namespace tavrin::shell
