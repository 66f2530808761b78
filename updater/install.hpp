#pragma once
// Putting a verified payload in place.
//
// Linux: the program runs from an update tree
//   <root>/versions/<version>/Orvo-Tavrin   one folder per installed version
//   <root>/current -> versions/<version>    the version that starts
// and the payload is a tar archive (optionally gzip) of one version folder.
// It is unpacked into a staging folder beside the others, synced, renamed to
// its version folder, and only then does `current` switch over, by renaming a
// new link onto it. Until that rename the old version is untouched and starts
// as before; an interrupted install leaves a staging folder that the next one
// removes.
//
// Windows: the payload is an installer (.exe, or .msi run through msiexec). It
// is written to the temporary folder and started; this process must then end
// so that the installer can replace its files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "core/result.hpp"

namespace tavrin::updater {

struct InstallRequest {
  std::filesystem::path program;  // the running program's own file
  std::string version;            // the version being installed (validated)
  std::span<const std::uint8_t> payload;
};

struct InstallOutcome {
  std::filesystem::path program;  // what a restart should start
  bool must_exit = false;         // an installer runs that needs this process gone
};

// Only ever called with a payload whose signature held.
Result<InstallOutcome> install_payload(const InstallRequest& request);

// The update tree the program runs from: the root holding `current` and
// `versions`, when `program` lies in <root>/versions/<name>/. Empty otherwise.
std::filesystem::path update_root_of(const std::filesystem::path& program);

}  // namespace tavrin::updater
