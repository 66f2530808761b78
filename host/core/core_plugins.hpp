#pragma once
// Host-interface commands that need nothing but the core: the event facility.
#include "dispatch.hpp"
#include "events.hpp"

namespace tavrin {

void install_event_commands(Dispatcher& dispatcher, EventHub& hub);

// Event names the page may use: letters, digits and "-/:_" (no spaces, no quotes).
bool is_valid_event_name(std::string_view name);

// Events only the host itself may raise: the dial-link service's links and the
// window's own notifications. A page emitting them would act as the operating system.
bool is_host_only_event(std::string_view name);

}  // namespace tavrin
