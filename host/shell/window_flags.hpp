#pragma once
// Window-manager hints Qt has no portable call for; one backend per platform.
class QWindow;

namespace tavrin::shell {

// Hide or show the window's taskbar entry. Best effort.
void platform_set_skip_taskbar(QWindow* window, bool skip);

// Whether the system's keyboard focus is in this window.
bool platform_has_input_focus(QWindow* window);

}  // namespace tavrin::shell
