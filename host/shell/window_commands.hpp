#pragma once
// "plugin:window|…", "plugin:webview|…" and the window-framework parts of
// "plugin:app|…", all acting on the window `main`. Sizes and positions go out
// in physical pixels; requests say which kind they give ({type: "Logical" or
// "Physical", width, height} / {type, x, y}).
#include "core/dispatch.hpp"

namespace tavrin::shell {

class MainWindow;

// Names of the window commands, for the page's window object.
std::vector<std::string> window_command_names();

void install_window_commands(Dispatcher& dispatcher, MainWindow& window);

}  // namespace tavrin::shell
