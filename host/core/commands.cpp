/*
 * Holds the static tables of what the page may call: nine host commands, each with a permission
 * name and argument specs, and a sorted list of plugin command names. find_own_command scans the
 * small host table linearly, is_plugin_command binary-searches the plugin list, and is_granted
 * accepts a name found in either. All returned spans and pointers refer to static storage and stay
 * valid for the program's lifetime.
 */
#include "commands.hpp"

#include <algorithm>
#include <array>

namespace tavrin {
namespace {

// Argument lists are shared between commands: set_presence and headset_set_state both read one
// text key state, and start_camera_stream reuses the url list of fetch_snapshot.
constexpr std::array<ArgSpec, 1> kState{{{"state", ArgType::Text}}};
// Keys are read in array order, so autostart_set reads enabled before minimized; both must be
// booleans.
constexpr std::array<ArgSpec, 2> kAutostart{{{"enabled", ArgType::Boolean}, {"minimized", ArgType::Boolean}}};
constexpr std::array<ArgSpec, 1> kUrl{{{"url", ArgType::Text}}};
constexpr std::array<ArgSpec, 1> kStreamId{{{"streamId", ArgType::Text}}};

// Commands without arguments get an empty span from {}; several commands share one permission,
// e.g. both autostart commands need allow-startup and take_pending_dial and headset_set_state both
// need allow-telephony.
constexpr std::array<OwnCommand, 9> kOwn{{
    {"set_presence", "allow-set-presence", kState},
    {"autostart_get", "allow-startup", {}},
    {"autostart_set", "allow-startup", kAutostart},
    {"fetch_snapshot", "allow-fetch-snapshot", kUrl},
    {"take_pending_dial", "allow-telephony", {}},
    {"headset_set_state", "allow-telephony", kState},
    {"stop_camera_stream", "allow-camera-stream", kStreamId},
    {"start_camera_stream", "allow-camera-stream", kUrl},
    {"open_telephony_settings", "allow-default-apps", {}},
}};

// Sorted, so that lookups are a binary search; a test checks order and count.
constexpr std::array<std::string_view, 111> kPlugin{{
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:shell|open",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|center",
    "plugin:window|close",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|maximize",
    "plugin:window|minimize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_always_on_top",
    "plugin:window|set_decorations",
    "plugin:window|set_focus",
    "plugin:window|set_min_size",
    "plugin:window|set_position",
    "plugin:window|set_resizable",
    "plugin:window|set_size",
    "plugin:window|set_skip_taskbar",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
    "plugin:window|unmaximize",
    "plugin:window|unminimize",
}};

}  // namespace

// Exposes the whole host table, e.g. for callers that list every command with its permission.
std::span<const OwnCommand> own_commands() { return kOwn; }

// Exact, case-sensitive match on the name; an unknown name gives nullptr, which is_granted then
// tries against the plugin list.
const OwnCommand* find_own_command(std::string_view name) {
  auto it = std::find_if(kOwn.begin(), kOwn.end(), [&](const OwnCommand& c) { return c.name == name; });
  return it == kOwn.end() ? nullptr : &*it;
}

// The full plugin list in its sorted order, usable for checking that order and the count of 111.
std::span<const std::string_view> plugin_commands() { return kPlugin; }

// binary_search is only correct while the list stays in std::string_view's byte-wise ascending
// order, so a new name must be inserted at its sorted place and the array size raised to match.
bool is_plugin_command(std::string_view name) { return std::binary_search(kPlugin.begin(), kPlugin.end(), name); }

// A name is granted when it is one of the own commands or in the plugin list; the permission field
// of an own command is not consulted here.
bool is_granted(std::string_view name) { return find_own_command(name) != nullptr || is_plugin_command(name); }

}  // namespace tavrin
