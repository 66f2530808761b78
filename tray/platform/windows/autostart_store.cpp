/*
 * Keeps autostart as one string value under the Run key of the given root. read narrows the stored
 * text. enable writes the quoted program path with an optional switch. disable deletes the value.
 */
#include "platform/windows/win32.hpp"
#include "windows_autostart.hpp"

namespace tavrin::tray {

std::optional<std::string> WindowsAutostartStore::read() {
  auto key = win::RegKey::open(root_, kRunKey, KEY_QUERY_VALUE);
  // A key that cannot be opened, a missing value or a value that is not a string all read as no
  // entry.
  if (!key.ok()) return std::nullopt;
  auto data = key.value().get_string(kRunValue);
  if (!data) return std::nullopt;
  return win::narrow(*data);
}

Result<void> WindowsAutostartStore::enable(const ProgramPath& program, bool minimized) {
  // The key is opened before the program path is resolved, so a missing key fails first.
  auto key = TRY(win::RegKey::open(root_, kRunKey, KEY_SET_VALUE));
  auto path = TRY(program());
  std::wstring data = L"\"" + win::widen(path) + L"\"";
  if (minimized) data += L" " + win::widen(kMinimizedSwitch);
  TRY(key.set_string(kRunValue, data));
  return {};
}

Result<void> WindowsAutostartStore::disable() {
  auto key = TRY(win::RegKey::open(root_, kRunKey, KEY_SET_VALUE));
  key.delete_value(kRunValue);  // there may be none
  return {};
}

std::unique_ptr<AutostartStore> make_system_autostart_store() { return std::make_unique<WindowsAutostartStore>(); }

}  // namespace tavrin::tray
