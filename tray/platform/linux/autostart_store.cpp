/*
 * Keeps autostart as one desktop entry file at a fixed path. read loads the whole file and takes
 * its Exec value unless Hidden is true. enable creates the folder and writes a fresh entry.
 * disable deletes the file.
 */
#include <fstream>
#include <sstream>
#include <system_error>

#include "linux_autostart.hpp"
#include "platform/linux/desktop_entry.hpp"

namespace tavrin::tray {

std::optional<std::string> LinuxAutostartStore::read() {
  std::ifstream in(file_, std::ios::binary);
  // A file that is missing or cannot be opened means no entry.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // Hidden=true reads as no entry even though the file is still there.
  if (xdg::desktop_entry_value(text.str(), "Hidden") == "true") return std::nullopt;
  return xdg::desktop_entry_value(text.str(), "Exec");
}

Result<void> LinuxAutostartStore::enable(const ProgramPath& program, bool minimized) {
  // A fresh profile has no autostart folder yet.
  std::error_code ec;
  // The error_code overload reports failure instead of throwing; a folder that already exists is
  // no error.
  std::filesystem::create_directories(file_.parent_path(), ec);
  // The failure text is the folder, then the system's message, such as "Not a directory" when a
  // regular file stands in the way.
  if (ec) return fail(file_.parent_path().string() + ": " + ec.message());
  auto path = TRY(program());
  std::string command = TRY(xdg::exec_argument(path));
  if (minimized) {
    // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) about `"..." + std::string(...)`.
    command += ' ';
    command += kMinimizedSwitch;
  }
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + std::string(kProductName) + "\n";
  entry += "Exec=" + command + "\n";
  entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  // The whole entry is rewritten each time, so an earlier switch or Hidden line is dropped.
  return xdg::write_file_atomically(file_, entry);
}

Result<void> LinuxAutostartStore::disable() {
  // Nothing to remove is as good as removed.
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  return {};
}

std::unique_ptr<AutostartStore> make_system_autostart_store() {
  return std::make_unique<LinuxAutostartStore>(xdg::user_dirs().config_home / "autostart" /
                                               (std::string(kIdentifier) + ".desktop"));
}

}  // namespace tavrin::tray
