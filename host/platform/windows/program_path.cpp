#include <vector>

#include "platform/program_path.hpp"
#include "win32.hpp"

namespace tavrin::platform {

Result<std::string> running_program_path() {
  // Long paths do not fit MAX_PATH: grow until the whole path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fail("Programmpfad kann nicht ermittelt werden: " + win::error_text(GetLastError()));
    if (n < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return fail("Programmpfad kann nicht ermittelt werden: Pfad zu lang");
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tavrin::platform
