/*
 * Linux check: Chromium's sandbox cannot start when the effective user is root.
 */
#include <unistd.h>

#include "shell/platform.hpp"

namespace tavrin::shell {

bool platform_sandbox_impossible() { return ::geteuid() == 0; }

}  // namespace tavrin::shell
