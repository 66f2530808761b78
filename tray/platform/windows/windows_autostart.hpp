#pragma once
// Autostart on Windows: the value "Orvo Tavrin" under the per-user Run key.
#include <windows.h>

#include "tray/autostart_store.hpp"

namespace tavrin::tray {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValue[] = L"Orvo Tavrin";

class WindowsAutostartStore final : public AutostartStore {
 public:
  explicit WindowsAutostartStore(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

  std::optional<std::string> read() override;
  // The Run key is opened, not created: Windows always has one.
  Result<void> enable(const ProgramPath& program, bool minimized) override;
  Result<void> disable() override;

 private:
  HKEY root_;
};

}  // namespace tavrin::tray
