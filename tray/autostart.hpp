#pragma once
// The page commands `autostart_get` and `autostart_set` over an autostart store.
#include "autostart_store.hpp"
#include "core/dispatch.hpp"

namespace tavrin::tray {

// Never fails: every read problem counts as not enabled.
Json autostart_get(AutostartStore& store);
// Null, or the store's error text; logs the choice once it is stored.
Result<Json> autostart_set(AutostartStore& store, const ProgramPath& program, bool enabled, bool minimized);

void install_autostart_commands(Dispatcher& dispatcher, AutostartStore& store, ProgramPath program);

}  // namespace tavrin::tray
