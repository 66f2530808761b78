#include "main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include "core/identity.hpp"
#include "platform.hpp"

namespace tavrin::shell {
namespace {

constexpr int kResizeMargin = 4;
constexpr int kFocusSettleMs = 500;  // longer than the toolkit's focus-out delay

}  // namespace

MainWindow::MainWindow(EventHub& hub, QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), hub_(hub) {
  setObjectName(QString::fromLatin1(kMainWindow.data(), kMainWindow.size()));
  setWindowTitle(QString::fromUtf8(kWindowTitle.data(), kWindowTitle.size()));
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x1d, 0x23, 0x30));
  setPalette(pal);

  view_ = new QWebEngineView(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  update_margin();

  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kWindowMinWidth, kWindowMinHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

double MainWindow::scale() const { return devicePixelRatioF(); }

void MainWindow::bring_forward() {
  show();
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
  // Shown again right after hiding, the toolkit can let a delayed focus-out
  // win over the focus-in it gets from the window manager: the window then has
  // the keyboard focus but believes it has not, and typing goes nowhere. Once
  // that delay is over, line its belief up with the real focus.
  QTimer::singleShot(kFocusSettleMs, this, [this] {
    if (!isVisible() || isMinimized() || isActiveWindow()) return;
    if (platform_has_input_focus(windowHandle())) {
      QApplication::setActiveWindow(this);
    } else {
      activateWindow();
    }
  });
}

void MainWindow::set_skip_taskbar(bool skip) {
  skip_taskbar_ = skip;
  if (isVisible()) platform_set_skip_taskbar(windowHandle(), skip);
}

void MainWindow::set_decorated(bool decorated) {
  if (decorated == !(windowFlags() & Qt::FramelessWindowHint)) return;
  // Changing window flags re-creates the native window and hides it.
  bool was_visible = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, !decorated);
  update_margin();
  if (was_visible) show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides: calls must keep ringing while the window is away.
  event->ignore();
  hide();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  double s = scale();
  hub_.emit(events::kWindowMoved, {{"x", qRound(x() * s)}, {"y", qRound(y() * s)}});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  double s = scale();
  hub_.emit(events::kWindowResized, {{"width", qRound(width() * s)}, {"height", qRound(height() * s)}});
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (skip_taskbar_) platform_set_skip_taskbar(windowHandle(), true);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) update_margin();
}

void MainWindow::update_margin() {
  // No edge to grab on a maximised or system-framed window.
  bool frameless = windowFlags() & Qt::FramelessWindowHint;
  int m = frameless && !isMaximized() && !isFullScreen() ? kResizeMargin : 0;
  if (layout() != nullptr) layout()->setContentsMargins(m, m, m, m);
}

Qt::Edges MainWindow::edges_at(const QPoint& pos) const {
  Qt::Edges e;
  if (layout() == nullptr || layout()->contentsMargins().left() == 0) return e;
  if (pos.x() < kResizeMargin) e |= Qt::LeftEdge;
  if (pos.x() >= width() - kResizeMargin) e |= Qt::RightEdge;
  if (pos.y() < kResizeMargin) e |= Qt::TopEdge;
  if (pos.y() >= height() - kResizeMargin) e |= Qt::BottomEdge;
  return e;
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  Qt::Edges e = edges_at(event->position().toPoint());
  if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeFDiagCursor);
  } else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeBDiagCursor);
  } else if (e & (Qt::LeftEdge | Qt::RightEdge)) {
    setCursor(Qt::SizeHorCursor);
  } else if (e & (Qt::TopEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  Qt::Edges e = edges_at(event->position().toPoint());
  if (event->button() == Qt::LeftButton && e && windowHandle() != nullptr &&
      minimumSize() != maximumSize()) {
    windowHandle()->startSystemResize(e);
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace tavrin::shell
