/*
 * Builds and installs a desktop entry that declares both schemes, and makes it their default
 * handler by running xdg-mime. register_schemes rewrites the entry file. register_telephony_app
 * queries each scheme's current default and, in one xdg-mime default call, claims only the schemes
 * that have no handler or already name this entry. open_telephony_settings claims both schemes
 * without querying and only logs a failure.
 */
#include <vector>

#include "core/identity.hpp"
#include "core/logging.hpp"
#include "linux_registration.hpp"
#include "platform/linux/desktop_entry.hpp"

namespace tavrin::telephony {
namespace {

// "tel" becomes "x-scheme-handler/tel", the MIME type under which desktop entries declare URL
// schemes.
std::string scheme_type(std::string_view scheme) { return "x-scheme-handler/" + std::string(scheme); }

// Strips blanks, tabs and newlines at both ends, so that a handler name read from process output
// compares equal to the entry name.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::size_t start = text.find_first_not_of(" \t\n");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// E.g. {xdg_mime, "default", entry name, "x-scheme-handler/tel", "x-scheme-handler/callto"}.
std::vector<std::string> make_default_command(const std::string& xdg_mime, const std::vector<std::string>& types) {
  std::vector<std::string> argv{xdg_mime, "default", std::string(kDesktopEntryName)};
  argv.insert(argv.end(), types.begin(), types.end());
  return argv;
}

// A nonzero exit becomes an error naming the command and the exit code, followed by the trimmed
// stderr when there is any.
Result<void> expect_success(const Result<xdg::ProcessOutput>& run, std::string_view what) {
  if (!run.ok()) return fail(run.error());
  if (run.value().exit_code != 0) {
    std::string detail = trimmed(run.value().err);
    return fail(std::string(what) + " endete mit " + std::to_string(run.value().exit_code) +
                (detail.empty() ? "" : ": " + detail));
  }
  return {};
}

}  // namespace

Result<std::string> telephony_desktop_entry(const std::string& program_path) {
  // TRY returns the failure at once when the path cannot be written in an Exec line.
  auto program = TRY(xdg::exec_argument(program_path));
  std::string mime_types;
  for (auto scheme : kSchemes) mime_types += scheme_type(scheme) + ";";
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  entry += "Name=" + std::string(kProductName) + "\n";
  entry += "Comment=Orvo Labs AG — Telefonie-Tavrin\n";
  // %u: the link the program was started for.
  entry += "Exec=" + program + " %u\n";
  entry += "Terminal=false\nCategories=Network;Telephony;\n";
  entry += "MimeType=" + mime_types + "\n";
  return entry;
}

Result<void> LinuxRegistration::register_schemes() {
  auto path = TRY(options_.program_path());
  auto entry = TRY(telephony_desktop_entry(path));
  return xdg::write_file_atomically(desktop_entry_path(), entry);
}

Result<void> LinuxRegistration::register_telephony_app() {
  std::vector<std::string> unclaimed;
  for (auto scheme : kSchemes) {
    const std::string type = scheme_type(scheme);
    auto query = xdg::run_process({options_.xdg_mime, "query", "default", type}, options_.xdg_mime_env);
    if (auto ok = expect_success(query, "xdg-mime query default " + type); !ok.ok()) return ok;
    // xdg-mime also names a handler nobody chose, found by its declared types:
    // that may be this program's own entry, which is then made explicit.
    std::string current = trimmed(query.value().out);
    // An empty answer means no handler at all; a scheme held by another handler is left out.
    if (current.empty() || current == kDesktopEntryName) unclaimed.push_back(type);
  }
  // No process is started when every scheme already has another handler.
  if (unclaimed.empty()) return {};
  auto made = xdg::run_process(make_default_command(options_.xdg_mime, unclaimed), options_.xdg_mime_env);
  return expect_success(made, "xdg-mime default");
}

void LinuxRegistration::open_telephony_settings() {
  std::vector<std::string> types;
  for (auto scheme : kSchemes) types.push_back(scheme_type(scheme));
  if (auto started = xdg::start_process(make_default_command(options_.xdg_mime, types), options_.xdg_mime_env);
      !started.ok()) {
    log_warn("[tel] Standard-App kann nicht festgelegt werden: " + started.error());
  }
}

std::unique_ptr<Registration> make_system_registration() {
  // The entry goes into the applications folder below the user's XDG data home; xdg-mime runs with
  // no environment overrides.
  return std::make_unique<LinuxRegistration>(
      LinuxRegistrationOptions{xdg::user_dirs().data_home / "applications", {}, platform::running_program_path});
}

}  // namespace tavrin::telephony
