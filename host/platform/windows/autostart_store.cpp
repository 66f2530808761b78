/*
 * Keeps the autostart entry as a string value in a Run key under root_. read returns the entry as
 * UTF-8, enable writes the quoted program path with the minimized switch appended when asked, and
 * disable deletes the value.
 */
#include "win32.hpp"
#include "windows_autostart.hpp"

namespace tavrin::desktop {

std::optional<std::string> WindowsAutostartStore::read() {
  auto key = win::RegKey::open(root_, kRunKey, KEY_QUERY_VALUE);
  if (!key.ok()) return std::nullopt;
  auto data = key.value().get_string(kRunValue);
  if (!data) return std::nullopt;
  return win::narrow(*data);
}

Result<void> WindowsAutostartStore::enable(const ProgramPath& program, bool minimized) {
  auto key = win::RegKey::open(root_, kRunKey, KEY_SET_VALUE);
  if (!key.ok()) return fail(key.error());
  auto path = program();
  if (!path.ok()) return fail(path.error());
  // The quotes keep a path with spaces as one program name, so the switch after it stays a
  // separate argument.
  std::wstring data = L"\"" + win::widen(path.value()) + L"\"";
  if (minimized) data += L" " + win::widen(kMinimizedSwitch);
  if (auto r = key.value().set_string(kRunValue, data); !r.ok()) return fail(r.error());
  return {};
}

Result<void> WindowsAutostartStore::disable() {
  auto key = win::RegKey::open(root_, kRunKey, KEY_SET_VALUE);
  if (!key.ok()) return fail(key.error());
  key.value().delete_value(kRunValue);  // there may be none
  return {};
}

std::unique_ptr<AutostartStore> make_system_autostart_store() { return std::make_unique<WindowsAutostartStore>(); }

}  // namespace tavrin::desktop
