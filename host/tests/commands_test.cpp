/*
 * Pins the command table: the nine host commands with their permission names and argument keys,
 * and the plugin list that forms the granted set. The second test counts that list per facility,
 * taking the text between "plugin:" and the bar, and probes is_granted with names that must pass
 * or fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/commands.hpp"

namespace tavrin {
namespace {

TEST(CommandTable, NineOwnCommandsWithTheirKeysAndPermissions) {
  const std::map<std::string, std::pair<std::string, std::vector<std::string>>> expected = {
      {"set_presence", {"allow-set-presence", {"state"}}},
      {"autostart_get", {"allow-startup", {}}},
      {"autostart_set", {"allow-startup", {"enabled", "minimized"}}},
      {"fetch_snapshot", {"allow-fetch-snapshot", {"url"}}},
      {"take_pending_dial", {"allow-telephony", {}}},
      {"headset_set_state", {"allow-telephony", {"state"}}},
      {"stop_camera_stream", {"allow-camera-stream", {"streamId"}}},
      {"start_camera_stream", {"allow-camera-stream", {"url"}}},
      {"open_telephony_settings", {"allow-default-apps", {}}},
  };
  // The size check comes first, so a command dropped from the table fails even though the loop
  // only looks up the ones present.
  ASSERT_EQ(own_commands().size(), expected.size());
  for (const OwnCommand& c : own_commands()) {
    SCOPED_TRACE(std::string(c.name));
    auto it = expected.find(std::string(c.name));
    ASSERT_NE(it, expected.end());
    EXPECT_EQ(c.permission, it->second.first);
    std::vector<std::string> keys;
    // Keys are compared as an ordered list, so reordering a command's arguments fails as surely as
    // renaming one.
    for (const ArgSpec& a : c.args) keys.emplace_back(a.key);
    EXPECT_EQ(keys, it->second.second);
  }
}

TEST(CommandTable, PluginListIsTheGrantedSet) {
  auto list = plugin_commands();
  EXPECT_EQ(list.size(), 111u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), list.size());

  std::map<std::string, int> per_facility;
  for (std::string_view name : list) {
    // rfind at position 0 only matches at the start, so this is a prefix test; the facility then
    // starts at offset 7, the length of "plugin:".
    ASSERT_EQ(name.rfind("plugin:", 0), 0u) << name;
    auto bar = name.find('|');
    ASSERT_NE(bar, std::string_view::npos) << name;
    ++per_facility[std::string(name.substr(7, bar - 7))];
  }
  const std::map<std::string, int> expected = {{"app", 7},   {"event", 4},     {"image", 5},    {"menu", 20},
                                               {"path", 8},  {"process", 1},   {"resources", 1}, {"shell", 1},
                                               {"tray", 11}, {"updater", 4},   {"webview", 4},  {"window", 45}};
  EXPECT_EQ(per_facility, expected);

  for (const char* granted : {"plugin:window|start_dragging", "plugin:updater|download_and_install", "plugin:shell|open",
                              "set_presence", "open_telephony_settings"}) {
    EXPECT_TRUE(is_granted(granted)) << granted;
  }
  // Refused names cover commands left out of the list, facilities with no entries, an empty
  // facility or command, a trailing space and the empty string, so matching must be exact.
  for (const char* refused : {"plugin:window|hide", "plugin:window|request_user_attention", "plugin:window|set_title",
                              "plugin:autostart|is_enabled", "plugin:autostart|enable", "plugin:autostart|disable",
                              "plugin:log|log", "plugin:deep-link|get_current", "plugin:deep-link|register",
                              "plugin:window|", "plugin:|version", "plugin:app|version ", ""}) {
    EXPECT_FALSE(is_granted(refused)) << refused;
  }
}

}  // namespace
}  // namespace tavrin
