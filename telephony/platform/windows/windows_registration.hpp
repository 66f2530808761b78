#pragma once
// The per-user registry entries that make Windows hand "tel" and "callto"
// links to the program and list it as a telephony application.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/program_path.hpp"
#include "telephony/registration.hpp"

namespace tavrin::telephony {

struct WindowsRegistrationOptions {
  HKEY root = HKEY_CURRENT_USER;  // tests use a private key instead
  platform::ProgramPath program_path = platform::running_program_path;
  std::function<bool(const std::wstring& command_line)> launch;  // default: start detached
};

// The command line that opens the default-apps settings page of this program.
std::wstring telephony_settings_command_line();

class WindowsRegistration final : public Registration {
 public:
  explicit WindowsRegistration(WindowsRegistrationOptions options);

  Result<void> register_schemes() override;
  Result<void> register_telephony_app() override;
  void open_telephony_settings() override;

 private:
  WindowsRegistrationOptions options_;
};

}  // namespace tavrin::telephony
