#include <windows.h>
#include <shlobj.h>

#include "../../core/identity.hpp"
#include "../paths.hpp"

namespace tavrin::platform {

std::filesystem::path app_data_dir() {
  PWSTR raw = nullptr;
  std::filesystem::path base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw))) base = raw;
  CoTaskMemFree(raw);
  if (base.empty()) base = std::filesystem::temp_directory_path();
  return base / std::string(kIdentifier);
}

std::filesystem::path log_dir() { return app_data_dir() / "logs"; }

std::filesystem::path web_profile_dir() { return app_data_dir() / "EBWebView"; }

}  // namespace tavrin::platform
