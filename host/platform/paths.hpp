#pragma once
// Per-user places of the host, one backend file per platform.
#include <filesystem>

namespace tavrin::platform {

// The per-user data folder of the application (local application data, then the identifier).
std::filesystem::path app_data_dir();
// Its "logs" folder.
std::filesystem::path log_dir();
// The folder of the web view's profile (cookies, local storage).
std::filesystem::path web_profile_dir();

}  // namespace tavrin::platform
