#pragma once
// The window `main`: frameless (the page draws its own bar), never closed,
// only hidden. A thin margin lets the user resize it from its edges.
#include <QWidget>

#include "core/events.hpp"

class QWebEngineView;

namespace tavrin::shell {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(EventHub& hub, QWidget* parent = nullptr);

  QWebEngineView* view() const { return view_; }
  // Show, leave the minimised state and take the focus; never fails.
  void bring_forward();
  double scale() const;
  void set_skip_taskbar(bool skip);
  bool skip_taskbar() const { return skip_taskbar_; }
  void set_decorated(bool decorated);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Qt::Edges edges_at(const QPoint& pos) const;
  void update_margin();

  EventHub& hub_;
  QWebEngineView* view_;
  bool skip_taskbar_ = false;
};

}  // namespace tavrin::shell
