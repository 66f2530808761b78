#pragma once
// Per-user places of the host, one backend file per platform.
#include <filesystem>
#include <string>

namespace tavrin::platform {

// The per-user data folder of the application (local application data, then the identifier).
std::filesystem::path app_data_dir();
// Its "logs" folder.
std::filesystem::path log_dir();
// The folder of the web view's profile (cookies, local storage).
std::filesystem::path web_profile_dir();
// The folder of the web view's cache.
std::filesystem::path cache_dir();
// Name or path of the single-instance socket: per user and per profile folder,
// in a place only the user can write where the platform has one.
std::string instance_socket_name();

}  // namespace tavrin::platform
