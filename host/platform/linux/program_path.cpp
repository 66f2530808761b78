#include <filesystem>
#include <system_error>

#include "program_path.hpp"

namespace tavrin::desktop {

Result<std::string> running_program_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("Programmpfad kann nicht ermittelt werden: " + ec.message());
  return path.string();
}

}  // namespace tavrin::desktop
