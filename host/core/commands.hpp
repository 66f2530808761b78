#pragma once
// The command table the page may call: the host's nine own commands with their
// argument keys and permissions, and the further host-interface commands.
#include <span>
#include <string_view>

namespace tavrin {

enum class ArgType { Text, Boolean };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

struct OwnCommand {
  std::string_view name;
  std::string_view permission;
  std::span<const ArgSpec> args;  // read in this order
};

std::span<const OwnCommand> own_commands();
const OwnCommand* find_own_command(std::string_view name);

// "plugin:<facility>|<command>" names granted to the window `main`.
std::span<const std::string_view> plugin_commands();
bool is_plugin_command(std::string_view name);

// Own or plugin command that some permission of the window `main` grants.
bool is_granted(std::string_view name);

}  // namespace tavrin
