#pragma once
// Starting the program anew. The new process must not meet the old one: it
// would hand its start over to it through the single-instance socket, or find
// the web profile and the log still in use. So the new start waits for this
// process to end (Linux: a small forked waiter that execs once the old process
// is gone).
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tavrin::updater {

struct RestartPlan {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program path
};

// From an update tree the restart goes through `current`, so it runs the
// version installed last. Dial links and the silent-start switch of the first
// start are not repeated: the number was dialled already, and the user who
// restarts after an update is looking at the window.
RestartPlan plan_restart(const std::filesystem::path& program, const std::vector<std::string>& argv);

// Arranges for `plan` to start once this process has ended (or, should it
// linger, after `grace_ms`). The caller then ends the process.
Result<void> start_after_exit(const RestartPlan& plan, int grace_ms = 30000);

}  // namespace tavrin::updater
