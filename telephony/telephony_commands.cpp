/*
 * Registers two page commands on the dispatcher: one hands out the pending dial number, the other
 * opens the telephony settings and replies null. Both handlers keep pending and registration by
 * reference, so those must outlive the dispatcher's handlers.
 */
#include "telephony_commands.hpp"

namespace tavrin::telephony {

void install_telephony_commands(Dispatcher& dispatcher, PendingDial& pending, Registration& registration) {
  dispatcher.set_handler("take_pending_dial",
                         [&pending](const Args&) -> Result<Json> { return take_pending_dial(pending); });
  dispatcher.set_handler("open_telephony_settings", [&registration](const Args&) -> Result<Json> {
    registration.open_telephony_settings();
    return Json(nullptr);
  });
}

}  // namespace tavrin::telephony
