/*
 * Win32 helpers for a Qt window: toggling its taskbar button through the extended window style,
 * and checking whether it is the foreground window.
 */
#include <windows.h>

#include <QWindow>

#include "shell/platform.hpp"

namespace tavrin::shell {

void platform_set_skip_taskbar(QWindow* window, bool skip) {
  if (window == nullptr) return;
  HWND hwnd = reinterpret_cast<HWND>(window->winId());
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  // Tool windows get no taskbar button, and the app-window bit is cleared so it does not force one
  // back.
  style = skip ? ((style | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW) : ((style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style);
}

bool platform_has_input_focus(QWindow* window) {
  return window != nullptr && GetForegroundWindow() == reinterpret_cast<HWND>(window->winId());
}

}  // namespace tavrin::shell
