#pragma once
// Freedesktop desktop entries: where the per-user ones live, how a program
// path goes into an Exec line, how a value is read back, and how a file is
// replaced without a reader ever seeing half of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::xdg {

struct UserDirs {
  std::filesystem::path data_home;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, else ~/.config
};

// From the environment; relative values are ignored, as the base-directory rules say.
UserDirs user_dirs();

// One Exec argument: quoted when it holds a reserved character, with the
// quoting and the file's string escapes applied and "%" doubled. Fails for
// control characters, which an Exec line cannot carry.
Result<std::string> exec_argument(std::string_view arg);

// The value of `key` in the group [Desktop Entry], with the string escapes
// undone; nullopt when the group or the key is missing.
std::optional<std::string> desktop_entry_value(std::string_view text, std::string_view key);

// Writes a temporary file beside `file` and renames it over `file`; creates
// the folder when missing. Mode 0644.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content);

// The system's text for an errno value.
std::string errno_text(int error);

}  // namespace tavrin::xdg
