#pragma once
// What the shell needs from the operating system beyond Qt's portable calls:
// window-manager hints and the rights of the process. One backend per
// platform in platform/<os>/, chosen by file.
class QWindow;

namespace tavrin::shell {

// Hide or show the window's taskbar entry. Best effort.
void platform_set_skip_taskbar(QWindow* window, bool skip);

// Whether the system's keyboard focus is in this window.
bool platform_has_input_focus(QWindow* window);

// Whether the process runs with the rights under which Chromium's sandbox
// cannot start (root on Linux; no such case on Windows).
bool platform_sandbox_impossible();

}  // namespace tavrin::shell
