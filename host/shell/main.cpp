// Orvo-Tavrin: the desktop host.
#include <QApplication>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "application.hpp"
#include "core/config.hpp"
#include "core/identity.hpp"
#include "core/rendering.hpp"
#include "local_scheme.hpp"
#include "platform.hpp"
#include "single_instance.hpp"

#ifndef TAVRIN_SERVICE_URL
#define TAVRIN_SERVICE_URL ""
#endif

namespace {

void prepare_chromium() {
  // Without this Chromium hides local addresses behind mDNS names, ICE
  // gathering waits for a responder that is not there, and calls have no sound.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("WebRtcHideLocalIpsWithMdns")) {
    flags += " --disable-features=WebRtcHideLocalIpsWithMdns";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  }
  // Chromium's sandbox cannot run as root; as root there is nothing left to protect.
  if (tavrin::shell::platform_sandbox_impossible() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

// The OpenGL renderer's name, or "" when no context can be made.
std::string gl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) return {};
  const auto* name = context.functions()->glGetString(GL_RENDERER);
  std::string renderer = name ? reinterpret_cast<const char*>(name) : "";
  context.doneCurrent();
  return renderer;
}

// Before the first window: the scene graph's renderer is fixed once one exists.
void choose_scene_renderer(const QStringList& args) {
  const std::string flags = (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + args.join(' ').toLocal8Bit()).toStdString();
  const std::string backend = qgetenv("QT_QUICK_BACKEND").toStdString();
  // Asking OpenGL is only worth it when nothing has decided yet.
  const std::string gl = backend.empty() && !tavrin::has_switch(flags, "--disable-gpu") ? gl_renderer() : std::string();
  if (tavrin::choose_scene_renderer(flags, backend, gl) == tavrin::SceneRenderer::Software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  // A second start hands over before any window machinery exists, so it ends fast.
  const QString instance = tavrin::shell::instance_server_name();
  if (tavrin::shell::hand_over_to_running_instance(instance, args, QDir::currentPath())) return 0;

  prepare_chromium();
  tavrin::shell::register_local_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  choose_scene_renderer(args);
  QApplication::setApplicationName(QString::fromUtf8(tavrin::kProductName.data(), tavrin::kProductName.size()));
  QApplication::setApplicationVersion(QString::fromLatin1(tavrin::kVersion.data(), tavrin::kVersion.size()));
  QApplication::setDesktopFileName(QString::fromLatin1(tavrin::kIdentifier.data(), tavrin::kIdentifier.size()));
  // Closing the window only hides it; the process ends through the tray's "Beenden".
  QApplication::setQuitOnLastWindowClosed(false);

  tavrin::HostConfig config = tavrin::load_config(TAVRIN_SERVICE_URL, tavrin::process_env());
  tavrin::shell::Application host(args, config, instance);
  if (!host.assemble()) {
    // Another instance won a start race: it gets our arguments instead.
    return tavrin::shell::hand_over_to_running_instance(instance, args, QDir::currentPath()) ? 0 : 1;
  }
  if (auto started = host.startup(); !started.ok()) {
    std::fprintf(stderr, "Orvo-Tavrin: Start fehlgeschlagen: %s\n", started.error().c_str());
    return 1;
  }
  int code = QApplication::exec();
  return code;
}
