#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/identity.hpp"
#include "platform/paths.hpp"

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

namespace tavrin::platform {

std::filesystem::path cache_dir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / std::string(kIdentifier);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".cache" / std::string(kIdentifier);
  }
  return app_data_dir() / "cache";
}

std::string instance_socket_name() {
  // A short stable tag of the profile folder (FNV-1a), so a second profile,
  // such as a test's, runs beside the user's own instance.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : app_data_dir().string()) h = (h ^ c) * 1099511628211ULL;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(h));
  std::string name = std::string(kIdentifier) + "-" + std::to_string(::getuid()) + "-" + tag;
  // $XDG_RUNTIME_DIR is private to the user; /tmp (Qt's default for a bare
  // name) lets anybody take the name first.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
    std::string path = std::string(run) + "/" + name;
    if (path.size() < 100) return path;
  }
  return name;
}

}  // namespace tavrin::platform
