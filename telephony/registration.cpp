/*
 * Runs both registrations in order; a failure of the first is logged as a warning and does not
 * stop the second.
 */
#include "registration.hpp"

#include "core/logging.hpp"

namespace tavrin::telephony {

void register_with_system(Registration& registration) {
  if (auto r = registration.register_schemes(); !r.ok()) {
    log_warn("[tel] Protokoll-Registrierung fehlgeschlagen: " + r.error());
  }
  if (auto r = registration.register_telephony_app(); !r.ok()) {
    log_warn("[tel] Telefonie-App-Registrierung fehlgeschlagen: " + r.error());
  }
}

}  // namespace tavrin::telephony
