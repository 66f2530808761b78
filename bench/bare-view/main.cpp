// The floor under the host's start-up and memory: a bare Qt WebEngine window
// set up like the host's (named on-disk profile under the per-user data
// folder, 1180 x 820, frameless, the same Chromium switches and page settings),
// loading one URL and doing nothing else. Whatever the host costs beyond this is its own work.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare-view URL\n");
    return 2;
  }

  // Without this switch ICE gathering hangs where no mDNS responder runs; the
  // host passes it, so the floor must carry its cost too.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("WebRtcHideLocalIpsWithMdns")) {
    flags += " --disable-features=WebRtcHideLocalIpsWithMdns";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  }

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("bare-view"));

  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/de.orv.tavrin.bare-view");
  QDir().mkpath(base);

  // Declared before the view, so the page (a child of the view) goes first.
  QWebEngineProfile profile(QStringLiteral("bare-view"));
  profile.setPersistentStoragePath(base + QStringLiteral("/webprofile"));
  profile.setCachePath(base + QStringLiteral("/webcache"));
  profile.setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  QWebEngineSettings* settings = profile.settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  QWebEngineView view;
  view.setPage(new QWebEnginePage(&profile, &view));
  view.setWindowFlag(Qt::FramelessWindowHint);
  view.resize(1180, 820);
  view.setUrl(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
  view.show();

  return QApplication::exec();
}
