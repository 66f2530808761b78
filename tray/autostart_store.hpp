#pragma once
// Where the user's choice to start the program at sign-in is kept: one entry
// that holds the command line. One backend per platform.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/identity.hpp"
#include "core/result.hpp"
#include "platform/program_path.hpp"

namespace tavrin::tray {

// The entry starts the program found by the platform backend.
using platform::ProgramPath;
using platform::running_program_path;

struct AutostartState {
  bool enabled = false;
  bool minimized = false;
  bool operator==(const AutostartState&) const = default;
};

// The entry is the only state: it exists (and reads as text), and its command
// asks for a silent start when it contains the switch exactly as written.
inline AutostartState autostart_state(const std::optional<std::string>& command) {
  if (!command) return {};
  return {true, command->find(kMinimizedSwitch) != std::string::npos};
}

class AutostartStore {
 public:
  virtual ~AutostartStore() = default;
  // The entry's command line; nullopt when there is none or it cannot be read.
  virtual std::optional<std::string> read() = 0;
  // Writes the entry for the running program, with the switch of a silent
  // start when `minimized`. Fails with the system's text.
  virtual Result<void> enable(const ProgramPath& program, bool minimized) = 0;
  // Removes the entry; a missing entry is no failure.
  virtual Result<void> disable() = 0;
};

std::unique_ptr<AutostartStore> make_system_autostart_store();

}  // namespace tavrin::tray
