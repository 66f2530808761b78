#include <cstdlib>

#include "../../core/identity.hpp"
#include "../paths.hpp"

namespace tavrin::platform {

std::filesystem::path app_data_dir() {
  // XDG: $XDG_DATA_HOME if set and absolute, else ~/.local/share.
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / std::string(kIdentifier);
}

std::filesystem::path log_dir() { return app_data_dir() / "logs"; }

std::filesystem::path web_profile_dir() { return app_data_dir() / "webprofile"; }

}  // namespace tavrin::platform
