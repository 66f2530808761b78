#include "shell/platform.hpp"

namespace tavrin::shell {

// Chromium's sandbox runs for administrators too.
bool platform_sandbox_impossible() { return false; }

}  // namespace tavrin::shell
