/*
 * Installs a Windows update by saving the downloaded payload as an installer in the temporary
 * folder and starting it through the shell. The first bytes of the payload decide the kind: the
 * four bytes checked first mark an MSI package, which is run by msiexec with /i, and a leading
 * "MZ" marks an executable, which is started directly. Any other payload is refused before
 * anything is written. update_root_of always answers with an empty path here, and a successful
 * start reports the unchanged program path together with true.
 */
#include <windows.h>
#include <shellapi.h>

#include <fstream>

#include "core/identity.hpp"
#include "updater/install.hpp"
#include "win_text.hpp"

namespace tavrin::updater {

std::filesystem::path update_root_of(const std::filesystem::path&) { return {}; }

Result<InstallOutcome> install_payload(const InstallRequest& request) {
  namespace fs = std::filesystem;
  const auto& p = request.payload;
  const bool msi = p.size() >= 4 && p[0] == 0xD0 && p[1] == 0xCF && p[2] == 0x11 && p[3] == 0xE0;
  const bool exe = p.size() >= 2 && p[0] == 'M' && p[1] == 'Z';
  if (!msi && !exe) return fail("Update-Paket ist kein Windows-Installationsprogramm");

  std::error_code ec;
  // The name joins the program name, the version and a suffix; for version 0.2.0 and an executable
  // this gives "<name>-0.2.0-setup.exe". A file left under that name is overwritten.
  fs::path file = fs::temp_directory_path(ec) /
                  (std::string(kProgramName) + "-" + request.version + (msi ? "-setup.msi" : "-setup.exe"));
  if (ec) return fail("Temporärer Ordner nicht verfügbar: " + ec.message());
  {
    // The stream lives in its own block, so it is flushed and closed before the installer is
    // started.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    // This one check catches both a failed open and a failed write.
    if (!out) return fail("Installationsprogramm konnte nicht gespeichert werden: " + file.string());
  }

  // ShellExecuteEx rather than CreateProcess: installers ask for elevation.
  std::wstring params;
  std::wstring target = file.wstring();
  if (msi) {
    params = L"/i " + win::quote_arg(target);
    // For a package the shell starts msiexec, and the saved file becomes its quoted argument.
    target = L"msiexec.exe";
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // With this flag the call finishes starting the installer before it returns.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    return fail("Installationsprogramm konnte nicht gestartet werden (Fehler " + std::to_string(GetLastError()) + ")");
  }
  return InstallOutcome{request.program, true};
}

}  // namespace tavrin::updater
