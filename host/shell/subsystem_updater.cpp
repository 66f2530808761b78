#include "subsystems.hpp"

namespace tavrin::shell {

// Not part of this build yet: the application runs without it.
std::unique_ptr<Subsystem> make_updater() { return std::make_unique<Subsystem>(); }

}  // namespace tavrin::shell
