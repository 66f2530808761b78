/*
 * Turns an AutostartStore into the two page commands. autostart_get reads the entry and derives
 * its state from it. autostart_set enables or disables the entry and logs only after the store
 * succeeds. install_autostart_commands binds both functions to the dispatcher under their command
 * names.
 */
#include "autostart.hpp"

#include "core/logging.hpp"

namespace tavrin::tray {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

Json autostart_get(AutostartStore& store) {
  AutostartState state;
  try {
    state = autostart_state(store.read());
  } catch (...) {
    state = {};
  }
  return Json{{"enabled", state.enabled}, {"minimized", state.minimized}};
}

Result<Json> autostart_set(AutostartStore& store, const ProgramPath& program, bool enabled, bool minimized) {
  // TRY returns the store's failure at once, so a refused change is never logged.
  TRY(enabled ? store.enable(program, minimized) : store.disable());
  log_info(std::string("[autostart] enabled=") + flag(enabled) + " minimized=" + flag(minimized));
  return Json(nullptr);
}

void install_autostart_commands(Dispatcher& dispatcher, AutostartStore& store, ProgramPath program) {
  // The store is captured by reference and must outlive the dispatcher's handlers; the program
  // path is moved into the setter.
  dispatcher.set_handler("autostart_get", [&store](const Args&) -> Result<Json> { return autostart_get(store); });
  dispatcher.set_handler("autostart_set", [&store, program = std::move(program)](const Args& args) -> Result<Json> {
    // Keys and types were checked before the handler runs.
    return autostart_set(store, program, args.boolean("enabled").value(), args.boolean("minimized").value());
  });
}

}  // namespace tavrin::tray
