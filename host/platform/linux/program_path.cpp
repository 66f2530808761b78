#include <filesystem>
#include <system_error>

#include "platform/program_path.hpp"

namespace tavrin::platform {

Result<std::string> running_program_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("Programmpfad kann nicht ermittelt werden: " + ec.message());
  // Run from an update tree (<root>/versions/<v>/Orvo-Tavrin), the lasting
  // name is <root>/current/Orvo-Tavrin: the version folder is removed two
  // updates later, and an autostart entry or link handler naming it would break.
  std::filesystem::path version_dir = path.parent_path();
  if (version_dir.parent_path().filename() == "versions") {
    std::filesystem::path current = version_dir.parent_path().parent_path() / "current";
    if (std::filesystem::is_symlink(current, ec)) return (current / path.filename()).string();
  }
  return path.string();
}

}  // namespace tavrin::platform
