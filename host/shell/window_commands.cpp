/*
 * Registers the window, webview and app commands the page invokes under plugin:window|,
 * plugin:webview| and plugin:app|, all acting on the single MainWindow. Sizes and positions are
 * reported in physical pixels (the logical value times the window's scale, rounded), and read_pair
 * divides physical input by the same scale. Small local helpers wrap three handler shapes: queries
 * that return a value, actions that return null, and setters that take a boolean value.
 * window_command_names lists the window commands of the shared plugin table without their prefix.
 */
#include "window_commands.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

#include "core/commands.hpp"
#include "core/identity.hpp"
#include "main_window.hpp"

namespace tavrin::shell {
namespace {

constexpr std::string_view kWindowPrefix = "plugin:window|";

// Example: an 800×600 logical size at scale 1.25 reports as 1000×750.
Json size_json(QSize s, double scale) { return {{"width", qRound(s.width() * scale)}, {"height", qRound(s.height() * scale)}}; }
Json point_json(QPoint p, double scale) { return {{"x", qRound(p.x() * scale)}, {"y", qRound(p.y() * scale)}}; }

Json monitor_json(const QScreen* screen) {
  // A window with no screen yields JSON null rather than a monitor object.
  if (screen == nullptr) return nullptr;
  double s = screen->devicePixelRatio();
  return {{"name", screen->name().toStdString()},
          {"size", size_json(screen->geometry().size(), s)},
          {"position", point_json(screen->geometry().topLeft(), s)},
          {"workArea", {{"size", size_json(screen->availableGeometry().size(), s)},
                        {"position", point_json(screen->availableGeometry().topLeft(), s)}}},
          {"scaleFactor", s}};
}

// Reads {value: {type, <a>, <b>}} into logical pixels of the window's screen.
Result<QPointF> read_pair(const Args& args, const char* a, const char* b, double scale) {
  const Json* value = args.find("value");
  // value must be an object that holds both named members as numbers; type defaults to Logical
  // when absent.
  if (value == nullptr || !value->is_object()) return fail(missing_arg_text(args.command(), "value"));
  auto first = value->find(a), second = value->find(b);
  if (first == value->end() || second == value->end() || !first->is_number() || !second->is_number()) {
    return fail(wrong_type_text(args.command(), "value", std::string("{type, ") + a + ", " + b + "}"));
  }
  std::string type = value->value("type", "Logical");
  if (type != "Logical" && type != "Physical") return fail(wrong_type_text(args.command(), "value.type", "\"Logical\" oder \"Physical\""));
  // Example: Physical {width: 1000, height: 750} at scale 1.25 becomes 800×600 logical; Logical
  // values pass through unchanged.
  double divisor = type == "Physical" ? scale : 1.0;
  return QPointF(first->get<double>() / divisor, second->get<double>() / divisor);
}

Result<bool> read_flag(const Args& args) { return args.boolean("value"); }

}  // namespace

std::vector<std::string> window_command_names() {
  std::vector<std::string> names;
  for (std::string_view name : plugin_commands()) {
    // rfind at position 0 is a prefix test, so plugin:window|set_size yields set_size and other
    // plugins' names are skipped.
    if (name.rfind(kWindowPrefix, 0) == 0) names.emplace_back(name.substr(kWindowPrefix.size()));
  }
  return names;
}

void install_window_commands(Dispatcher& d, MainWindow& w) {
  // These helpers are local and captured by reference; the handlers they register copy only win
  // and their own callable.
  auto on = [&d](const char* name, Handler h) { d.set_handler(std::string(kWindowPrefix) + name, std::move(h)); };
  auto query = [&on](const char* name, std::function<Json()> get) {
    on(name, [get = std::move(get)](const Args&) -> Result<Json> { return get(); });
  };
  auto action = [&on](const char* name, std::function<void()> act) {
    on(name, [act = std::move(act)](const Args&) -> Result<Json> {
      act();
      return Json(nullptr);
    });
  };
  auto setter = [&on](const char* name, std::function<void(bool)> set) {
    on(name, [set = std::move(set)](const Args& args) -> Result<Json> {
      // A failure reading value is returned before set runs.
      auto v = TRY(read_flag(args));
      set(v);
      return Json(nullptr);
    });
  };
  // Every handler keeps this raw pointer, so the MainWindow must outlive the dispatcher's use of
  // them.
  MainWindow* win = &w;

  query("title", [win] { return Json(win->windowTitle().toStdString()); });
  query("scale_factor", [win] { return Json(win->scale()); });
  query("inner_size", [win] { return size_json(win->size(), win->scale()); });
  query("outer_size", [win] { return size_json(win->frameGeometry().size(), win->scale()); });
  query("inner_position", [win] { return point_json(win->geometry().topLeft(), win->scale()); });
  query("outer_position", [win] { return point_json(win->frameGeometry().topLeft(), win->scale()); });
  query("is_visible", [win] { return Json(win->isVisible()); });
  query("is_focused", [win] { return Json(win->isActiveWindow()); });
  query("is_minimized", [win] { return Json(win->isMinimized()); });
  query("is_maximized", [win] { return Json(win->isMaximized()); });
  query("is_fullscreen", [win] { return Json(win->isFullScreen()); });
  query("is_decorated", [win] { return Json(!(win->windowFlags() & Qt::FramelessWindowHint)); });
  // Resizable means the minimum and maximum sizes differ; set_resizable(false) makes them equal.
  query("is_resizable", [win] { return Json(win->minimumSize() != win->maximumSize()); });
  query("is_always_on_top", [win] {
    return Json(win->windowHandle() != nullptr && (win->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
  });
  query("is_enabled", [win] { return Json(win->isEnabled()); });
  query("is_closable", [] { return Json(true); });
  query("is_maximizable", [] { return Json(true); });
  query("is_minimizable", [] { return Json(true); });
  // The theme is judged from the palette's window colour, where a lightness below 128 of 255
  // counts as dark.
  query("theme", [win] { return Json(win->palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light"); });
  query("activity_name", [] { return Json(nullptr); });
  query("scene_identifier", [] { return Json(nullptr); });
  query("get_all_windows", [] { return Json::array({std::string(kMainWindow)}); });
  query("current_monitor", [win] { return monitor_json(win->screen()); });
  query("primary_monitor", [] { return monitor_json(QGuiApplication::primaryScreen()); });
  query("available_monitors", [] {
    Json list = Json::array();
    for (QScreen* s : QGuiApplication::screens()) list.push_back(monitor_json(s));
    return list;
  });
  query("cursor_position", [win] {
    QPoint p = QCursor::pos();
    // Unlike the size helpers, these coordinates are scaled but not rounded, and they use the
    // window's scale rather than that of the cursor's screen.
    return Json{{"x", p.x() * win->scale()}, {"y", p.y() * win->scale()}};
  });
  on("monitor_from_point", [win](const Args& args) -> Result<Json> {
    auto x = TRY(args.number("x"));
    auto y = TRY(args.number("y"));
    for (QScreen* s : QGuiApplication::screens()) {
      double f = s->devicePixelRatio();
      // The point is in physical pixels, so each screen divides it by its own ratio before the
      // containment test; for example, (3000, 500) at ratio 2 is tested as (1500, 250). If no
      // screen contains it, the result is null.
      if (s->geometry().contains(QPoint(qRound(x / f), qRound(y / f)))) return monitor_json(s);
    }
    return Json(nullptr);
  });

  action("show", [win] { win->show(); });
  action("close", [win] { win->close(); });  // the close handler hides it
  action("minimize", [win] { win->showMinimized(); });
  action("unminimize", [win] {
    // Clearing only the minimized bit keeps a maximized or fullscreen state for when the window
    // shows again.
    win->setWindowState(win->windowState() & ~Qt::WindowMinimized);
    win->show();
  });
  action("maximize", [win] { win->showMaximized(); });
  action("unmaximize", [win] { win->showNormal(); });
  action("toggle_maximize", [win] { win->isMaximized() ? win->showNormal() : win->showMaximized(); });
  action("internal_toggle_maximize", [win] { win->isMaximized() ? win->showNormal() : win->showMaximized(); });
  action("set_focus", [win] {
    win->raise();
    win->activateWindow();
  });
  action("center", [win] {
    // Centers in the work area: the top-left becomes the work-area center minus half the window
    // size. Nothing happens when the window has no screen.
    if (QScreen* s = win->screen()) win->move(s->availableGeometry().center() - QPoint(win->width() / 2, win->height() / 2));
  });
  on("start_dragging", [win](const Args&) -> Result<Json> {
    // startSystemMove asks the platform for an interactive move; a false result, or a window with
    // no native handle, is reported as a failure.
    if (win->windowHandle() == nullptr || !win->windowHandle()->startSystemMove()) {
      return fail("Fenster kann nicht verschoben werden");
    }
    return Json(nullptr);
  });

  setter("set_always_on_top", [win](bool v) {
    // QWidget::setWindowFlag would re-create (and hide) the native window.
    if (win->windowHandle() != nullptr) win->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, v);
  });
  setter("set_decorations", [win](bool v) { win->set_decorated(v); });
  setter("set_skip_taskbar", [win](bool v) { win->set_skip_taskbar(v); });
  // A fixed size is min = max; the page's own minimum is kept aside so that
  // making the window resizable again restores it instead of the fixed size.
  auto min_size = std::make_shared<QSize>(win->minimumSize());
  // min_size starts as the window's minimum at install time, and set_min_size updates it even
  // while the window is fixed.
  setter("set_resizable", [win, min_size](bool v) {
    if (v) {
      win->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      win->setMinimumSize(*min_size);
    } else {
      win->setFixedSize(win->size());
    }
  });
  on("set_size", [win](const Args& args) -> Result<Json> {
    auto v = TRY(read_pair(args, "width", "height", win->scale()));
    QSize size(qRound(v.x()), qRound(v.y()));
    if (win->minimumSize() == win->maximumSize()) win->setFixedSize(size);  // not resizable: stays fixed at the new size
    else win->resize(size);
    return Json(nullptr);
  });
  on("set_min_size", [win, min_size](const Args& args) -> Result<Json> {
    const Json* value = args.find("value");
    // An absent or null value clears the minimum to 0×0.
    if (value == nullptr || value->is_null()) {
      *min_size = QSize(0, 0);
    } else {
      auto v = TRY(read_pair(args, "width", "height", win->scale()));
      *min_size = QSize(qRound(v.x()), qRound(v.y()));
    }
    // While the window is fixed, only the stored minimum changes; it takes effect when
    // set_resizable(true) runs.
    if (win->minimumSize() != win->maximumSize()) win->setMinimumSize(*min_size);
    return Json(nullptr);
  });
  on("set_position", [win](const Args& args) -> Result<Json> {
    auto v = TRY(read_pair(args, "x", "y", win->scale()));
    // Unlike set_size, there is no fixed-size case here; the rounded logical point goes straight
    // to move.
    win->move(qRound(v.x()), qRound(v.y()));
    return Json(nullptr);
  });

  d.set_handler("plugin:webview|get_all_webviews", [](const Args&) -> Result<Json> {
    // There is only one webview, labelled like the single window in get_all_windows.
    return Json::array({{{"label", std::string(kMainWindow)}, {"windowLabel", std::string(kMainWindow)}}});
  });
  d.set_handler("plugin:webview|webview_size", [win](const Args&) -> Result<Json> {
    // The view's position is relative to the window and is scaled like the other positions.
    return size_json(win->view()->size(), win->scale());
  });
  d.set_handler("plugin:webview|webview_position", [win](const Args&) -> Result<Json> {
    return point_json(win->view()->pos(), win->scale());
  });
  // Reports the Qt runtime version string from qVersion.
  d.set_handler("plugin:app|framework_version", [](const Args&) -> Result<Json> { return Json(std::string(qVersion())); });
}

}  // namespace tavrin::shell
