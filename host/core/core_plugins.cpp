/*
 * Registers the page-facing event commands on a Dispatcher; each handler checks the event name,
 * then calls into the shared EventHub. listen returns the hub's id for a page listener and
 * unlisten drops it. emit and emit_to forward the payload, or JSON null when none is given, to the
 * listeners of the name. The handlers capture the hub by reference, so the hub must outlive the
 * dispatcher.
 */
#include "core_plugins.hpp"

#include <algorithm>
#include <cctype>

#include "identity.hpp"

namespace tavrin {

bool is_valid_event_name(std::string_view name) {
  // Empty names and names over 256 bytes fail, and each byte goes to isalnum as unsigned char, so
  // high bytes are valid arguments there.
  return !name.empty() && name.size() <= 256 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

bool is_host_only_event(std::string_view name) {
  return name.rfind("deep-link://", 0) == 0 || name.rfind("window://", 0) == 0;
}

namespace {

Result<std::string> event_name(const Args& args) {
  auto name = args.text("event");
  if (!name.ok()) return name;
  if (!is_valid_event_name(name.value())) return fail("Ungültiger Ereignisname \"" + name.value() + "\"");
  return name;
}

// emit_to names its target by label, either as text or as {kind, label}.
bool targets_main(const Json* target) {
  if (target == nullptr) return false;
  if (target->is_string()) return target->get<std::string>() == kMainWindow;
  if (target->is_object()) {
    auto label = target->find("label");
    // An object without a label reaches the main window only when its kind is "Any"; {kind: "Any",
    // label: "other"} goes by its label and reaches nobody.
    if (label == target->end()) return target->value("kind", "") == "Any";
    return label->is_string() && label->get<std::string>() == kMainWindow;
  }
  return false;
}

}  // namespace

void install_event_commands(Dispatcher& dispatcher, EventHub& hub) {
  dispatcher.set_handler("plugin:event|listen", [&hub](const Args& args) -> Result<Json> {
    auto name = TRY(event_name(args));
    return Json(hub.page_listen(name));
  });
  dispatcher.set_handler("plugin:event|unlisten", [&hub](const Args& args) -> Result<Json> {
    const Json* id = args.find("eventId");
    if (id == nullptr || !id->is_number_unsigned()) return fail(missing_arg_text(args.command(), "eventId"));
    hub.page_unlisten(id->get<std::uint64_t>());
    return Json(nullptr);
  });
  dispatcher.set_handler("plugin:event|emit", [&hub](const Args& args) -> Result<Json> {
    auto name = TRY(event_name(args));
    if (is_host_only_event(name)) return fail("Ereignis \"" + name + "\" kann nur das Programm selbst senden");
    const Json* payload = args.find("payload");
    hub.emit(name, payload != nullptr ? *payload : Json(nullptr));
    return Json(nullptr);
  });
  dispatcher.set_handler("plugin:event|emit_to", [&hub](const Args& args) -> Result<Json> {
    auto name = TRY(event_name(args));
    if (is_host_only_event(name)) return fail("Ereignis \"" + name + "\" kann nur das Programm selbst senden");
    // The main window is the only target there is; anything else reaches nobody.
    if (targets_main(args.find("target"))) {
      const Json* payload = args.find("payload");
      hub.emit(name, payload != nullptr ? *payload : Json(nullptr));
    }
    return Json(nullptr);
  });
}

}  // namespace tavrin
