#pragma once
// The page commands of the telephony link integration.
#include "core/dispatch.hpp"
#include "dial_link.hpp"
#include "registration.hpp"

namespace tavrin::telephony {

// `take_pending_dial` and `open_telephony_settings`; both always reply.
void install_telephony_commands(Dispatcher& dispatcher, PendingDial& pending, Registration& registration);

}  // namespace tavrin::telephony
