/*
 * Writes per-user registry keys under the options' root so that the shell hands "tel" and "callto"
 * links to the program. register_schemes makes each scheme key a URL class whose open command runs
 * the program with the link. register_telephony_app adds the program's own class, a Capabilities
 * key that maps both schemes to it, and a RegisteredApplications value pointing at that key. It
 * then removes an earlier registration and tells the shell that associations changed.
 * open_telephony_settings only hands a command line to the launch function.
 */
#include <shlobj.h>

#include "platform/windows/win32.hpp"
#include "windows_registration.hpp"

namespace tavrin::telephony {
namespace {

// The class name that URLAssociations maps both schemes to.
constexpr std::wstring_view kProgId = L"ORVTavrin.tel";
constexpr std::wstring_view kAppName = L"Orvo Tavrin";
// Relative to root; the same text is stored in RegisteredApplications, so both must name this one
// key.
constexpr std::wstring_view kCapabilities = L"Software\\Orvo Tavrin\\Capabilities";

// Unnamed value, "URL Protocol", DefaultIcon and the open command: the same
// four entries for each scheme key and for the program's own class.
Result<void> write_url_class(HKEY root, const std::wstring& key_path, std::wstring_view description,
                             const std::wstring& program) {
  // TRY returns the creation error unchanged; later failures get the key path put in front.
  auto key = TRY(win::RegKey::create(root, key_path));
  if (auto r = key.set_string(L"", description); !r.ok()) return fail(win::narrow(key_path) + ": " + r.error());
  // An empty "URL Protocol" value marks the key as a URL scheme.
  if (auto r = key.set_string(L"URL Protocol", L""); !r.ok()) {
    return fail(win::narrow(key_path) + ": " + r.error());
  }

  auto icon = win::RegKey::create(key.get(), L"DefaultIcon");
  if (!icon.ok()) return fail(win::narrow(key_path) + "\\" + icon.error());
  // ",0" selects the first icon in the program file.
  if (auto r = icon.value().set_string(L"", program + L",0"); !r.ok()) {
    return fail(win::narrow(key_path) + "\\DefaultIcon: " + r.error());
  }

  auto command = win::RegKey::create(key.get(), L"shell\\open\\command");
  if (!command.ok()) return fail(win::narrow(key_path) + "\\" + command.error());
  // Quoting both the path and %1 keeps blanks in either inside one argument, e.g. "C:\Prog
  // Files\x.exe" "tel:+49 30 1234".
  if (auto r = command.value().set_string(L"", L"\"" + program + L"\" \"%1\""); !r.ok()) {
    return fail(win::narrow(key_path) + "\\shell\\open\\command: " + r.error());
  }
  return {};
}

// Opens or creates the key once and writes each name/value pair in order, stopping at the first
// failure.
Result<void> set_values(HKEY root, std::wstring_view key_path,
                        std::initializer_list<std::pair<std::wstring_view, std::wstring_view>> values) {
  auto key = TRY(win::RegKey::create(root, key_path));
  for (const auto& [name, data] : values) {
    if (auto r = key.set_string(name, data); !r.ok()) return fail(win::narrow(key_path) + ": " + r.error());
  }
  return {};
}

}  // namespace

std::wstring telephony_settings_command_line() {
  // One argument: quoted, so that the blank in the application name stays inside it.
  return L"explorer.exe \"ms-settings:defaultapps?registeredAppUser=" + std::wstring(kAppName) + L"\"";
}

WindowsRegistration::WindowsRegistration(WindowsRegistrationOptions options) : options_(std::move(options)) {
  // launch falls back to a detached start when the caller supplied none.
  if (!options_.launch) options_.launch = win::start_detached;
}

Result<void> WindowsRegistration::register_schemes() {
  auto path = TRY(options_.program_path());
  const std::wstring program = win::widen(path);
  // The first scheme that fails ends the loop; schemes written before it stay written.
  for (std::string_view scheme : kSchemes) {
    const std::wstring name = win::widen(scheme);
    if (auto r = write_url_class(options_.root, L"Software\\Classes\\" + name, L"URL:" + name + L" protocol", program);
        !r.ok()) {
      return r;
    }
  }
  return {};
}

Result<void> WindowsRegistration::register_telephony_app() {
  auto path = TRY(options_.program_path());
  const std::wstring program = win::widen(path);
  const HKEY root = options_.root;

  if (auto r = write_url_class(root, L"Software\\Classes\\" + std::wstring(kProgId), L"URL:Telefonanruf (Orvo Tavrin)",
                               program);
      !r.ok()) {
    return r;
  }
  if (auto r = set_values(
          root, kCapabilities,
          {{L"ApplicationName", kAppName}, {L"ApplicationDescription", L"Orvo Labs AG \u2014 Telefonie-Tavrin"}});
      !r.ok()) {
    return r;
  }
  if (auto r = set_values(root, std::wstring(kCapabilities) + L"\\URLAssociations",
                          {{L"tel", kProgId}, {L"callto", kProgId}});
      !r.ok()) {
    return r;
  }
  if (auto r = set_values(root, L"Software\\RegisteredApplications", {{kAppName, kCapabilities}}); !r.ok()) return r;

  // The registration of an earlier release under another name; gone already on most machines.
  if (auto apps = win::RegKey::open(root, L"Software\\RegisteredApplications", KEY_SET_VALUE); apps.ok()) {
    // Results are ignored: an absent value or key is the usual case.
    apps.value().delete_value(L"ORV Tavrin");
  }
  RegDeleteTreeW(root, L"Software\\ORV Tavrin");

  // SHCNE_ASSOCCHANGED tells the shell that file and URL associations changed, so it can pick up
  // the new keys without a restart.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return {};
}

void WindowsRegistration::open_telephony_settings() { options_.launch(telephony_settings_command_line()); }

std::unique_ptr<Registration> make_system_registration() {
  return std::make_unique<WindowsRegistration>(WindowsRegistrationOptions{});
}

}  // namespace tavrin::telephony
