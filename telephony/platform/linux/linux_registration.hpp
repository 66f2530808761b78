#pragma once
// Linux has no registry: the program registers as handler of "tel" and
// "callto" through a desktop entry that declares both scheme types, and
// becomes their default handler through `xdg-mime`.
#include <filesystem>
#include <string>

#include "platform/linux/spawn.hpp"
#include "platform/program_path.hpp"
#include "telephony/registration.hpp"

namespace tavrin::telephony {

inline constexpr std::string_view kDesktopEntryName = "de.orv.tavrin.desktop";

struct LinuxRegistrationOptions {
  std::filesystem::path applications_dir;  // $XDG_DATA_HOME/applications
  xdg::EnvOverrides xdg_mime_env;          // for tests: private XDG folders
  platform::ProgramPath program_path = platform::running_program_path;
  std::string xdg_mime = "xdg-mime";
};

// The desktop entry for a program path; fails where the path cannot be put in an Exec line.
Result<std::string> telephony_desktop_entry(const std::string& program_path);

class LinuxRegistration final : public Registration {
 public:
  explicit LinuxRegistration(LinuxRegistrationOptions options) : options_(std::move(options)) {}

  // Writes the desktop entry (again at every start, so a moved program is found).
  Result<void> register_schemes() override;
  // Makes the program the default for each scheme that has no other handler;
  // a handler the user or the system chose stays.
  Result<void> register_telephony_app() override;
  // Makes the program the default for both schemes, without waiting.
  void open_telephony_settings() override;

  std::filesystem::path desktop_entry_path() const { return options_.applications_dir / kDesktopEntryName; }

 private:
  LinuxRegistrationOptions options_;
};

}  // namespace tavrin::telephony
