/*
 * Puts every per-user folder under the local application-data folder plus the identifier, or under
 * the temporary folder when that lookup fails. The instance name is built from the user name.
 */
#include <windows.h>
#include <shlobj.h>

#include "core/identity.hpp"
#include "platform/paths.hpp"

namespace tavrin::platform {

std::filesystem::path app_data_dir() {
  PWSTR raw = nullptr;
  std::filesystem::path base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw))) base = raw;
  // SHGetKnownFolderPath allocates the string even when it fails, so it is freed on both paths.
  CoTaskMemFree(raw);
  if (base.empty()) base = std::filesystem::temp_directory_path();
  return base / std::string(kIdentifier);
}

std::filesystem::path log_dir() { return app_data_dir() / "logs"; }

std::filesystem::path web_profile_dir() { return app_data_dir() / "EBWebView"; }

}  // namespace tavrin::platform

namespace tavrin::platform {

std::filesystem::path cache_dir() { return app_data_dir() / "cache"; }

std::string instance_socket_name() {
  // Named pipes are per machine: the user name keeps users apart.
  wchar_t user[257] = {};
  DWORD size = 257;
  GetUserNameW(user, &size);
  std::string name = std::string(kIdentifier) + "-";
  // Characters outside ASCII become "_", so "xä" gives "x_".
  for (const wchar_t* p = user; *p != 0; ++p) name += static_cast<char>(*p < 128 ? *p : '_');
  return name;
}

}  // namespace tavrin::platform
