#pragma once
// The full path of the running program as UTF-8 text, for the entries that
// start it again (link handler, autostart). One backend per platform.
#include <functional>
#include <string>

#include "core/result.hpp"

namespace tavrin::platform {

using ProgramPath = std::function<Result<std::string>()>;

// Characters the platform cannot represent as text are replaced.
Result<std::string> running_program_path();

}  // namespace tavrin::platform
