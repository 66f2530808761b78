/*
 * Routes one page call to a named handler and turns its Result into a Reply. dispatch checks the
 * caller against the access rule and the command against the grant list. It then validates the
 * declared arguments of own commands and runs the handler with an Args view over the call's
 * object. Failures and exceptions become rejection texts. The constructor seeds placeholder
 * handlers that subsystems later replace through set_handler.
 */
#include "dispatch.hpp"

#include <exception>

#include "commands.hpp"
#include "identity.hpp"

namespace tavrin {

std::string missing_arg_text(std::string_view command, std::string_view key) {
  return "Befehl \"" + std::string(command) + "\": Argument \"" + std::string(key) + "\" fehlt";
}

std::string wrong_type_text(std::string_view command, std::string_view key, std::string_view expected) {
  return "Befehl \"" + std::string(command) + "\": Argument \"" + std::string(key) + "\" muss " + std::string(expected) +
         " sein";
}

std::string refused_text(std::string_view command) {
  return "Befehl \"" + std::string(command) + "\" ist hier nicht erlaubt";
}

std::string unsupported_text(std::string_view command) {
  return "Befehl \"" + std::string(command) + "\" wird von diesem Programm nicht unterstützt";
}

namespace {

constexpr std::string_view kText = "ein Text";
constexpr std::string_view kBoolean = "ein Wahrheitswert";
constexpr std::string_view kNumber = "eine Zahl";

// A shared static object lets Args hold a reference to it, where a temporary would dangle;
// non-object arguments then read as having no keys.
const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

}  // namespace

const Json* Args::find(std::string_view key) const {
  // Arrays, null or scalars given as the object yield no keys instead of throwing.
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

Result<std::string> Args::text(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return fail(missing_arg_text(command_, key));
  if (!v->is_string()) return fail(wrong_type_text(command_, key, kText));
  return v->get<std::string>();
}

Result<bool> Args::boolean(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return fail(missing_arg_text(command_, key));
  if (!v->is_boolean()) return fail(wrong_type_text(command_, key, kBoolean));
  return v->get<bool>();
}

Result<double> Args::number(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return fail(missing_arg_text(command_, key));
  if (!v->is_number()) return fail(wrong_type_text(command_, key, kNumber));
  // Integers and floating values both pass; an integer is converted to double.
  return v->get<double>();
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const Json* v = find(key);
  // A present key of the wrong type reads as absent here rather than failing, unlike text.
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

Dispatcher::Dispatcher(AccessRule rule) : rule_(std::move(rule)) {
  // Plain results until the owning subsystem installs its handler. Operations
  // that would change something report that they cannot, rather than
  // pretending success.
  auto null_result = [](const Args&) -> Result<Json> { return Json(nullptr); };
  set_handler("set_presence", null_result);
  set_handler("autostart_get", [](const Args&) -> Result<Json> { return Json{{"enabled", false}, {"minimized", false}}; });
  set_handler("autostart_set", [](const Args&) -> Result<Json> { return fail("Autostart ist nicht verfügbar"); });
  set_handler("fetch_snapshot", [](const Args&) -> Result<Json> { return fail("Kamerabilder sind nicht verfügbar"); });
  set_handler("take_pending_dial", null_result);
  set_handler("headset_set_state", null_result);
  set_handler("stop_camera_stream", null_result);
  set_handler("start_camera_stream", [](const Args&) -> Result<Json> { return fail("Kamerastreams sind nicht verfügbar"); });
  set_handler("open_telephony_settings", null_result);
  set_handler("plugin:app|version", [](const Args&) -> Result<Json> { return Json(std::string(kVersion)); });
  set_handler("plugin:app|identifier", [](const Args&) -> Result<Json> { return Json(std::string(kIdentifier)); });
  set_handler("plugin:app|supports_multiple_windows", [](const Args&) -> Result<Json> { return Json(false); });
}

void Dispatcher::set_handler(std::string_view command, Handler handler, Thread thread) {
  // Registering an ungranted name aborts the process at once, so a misspelt command fails at start
  // instead of leaving a handler no call could reach.
  if (!is_granted(command)) std::terminate();  // a handler nobody may call is a build fault
  // insert_or_assign lets a later call replace the constructor's placeholder of the same name.
  handlers_.insert_or_assign(std::string(command), Entry{std::move(handler), thread});
}

bool Dispatcher::runs_on_worker(std::string_view command) const {
  auto it = handlers_.find(command);
  // Commands without a handler report false, that is, the main thread.
  return it != handlers_.end() && it->second.thread == Thread::Worker;
}

Reply Dispatcher::dispatch(const Caller& caller, std::string_view command, const Json& args) const {
  // Both checks come before any argument is read, so a refused caller learns nothing about a
  // command's arguments or whether it has a handler.
  if (!rule_.admits(caller) || !is_granted(command)) return Reply::reject(refused_text(command));

  const Json& object = args.is_object() ? args : empty_object();
  Args reader(command, object);
  if (const OwnCommand* own = find_own_command(command)) {
    for (const ArgSpec& arg : own->args) {
      const Json* v = reader.find(arg.key);
      if (v == nullptr) return Reply::reject(missing_arg_text(command, arg.key));
      // Declared arguments are either text or boolean; a boolean key holding the string "true" is
      // rejected here before the handler sees it.
      bool typed = arg.type == ArgType::Text ? v->is_string() : v->is_boolean();
      if (!typed) return Reply::reject(wrong_type_text(command, arg.key, arg.type == ArgType::Text ? kText : kBoolean));
    }
  }

  auto it = handlers_.find(command);
  // A granted name with no handler is reported as unsupported rather than refused.
  if (it == handlers_.end()) return Reply::reject(unsupported_text(command));
  try {
    Result<Json> result = it->second.handler(reader);
    if (!result.ok()) return Reply::reject(result.error());
    return Reply::success(std::move(result).value());
  } catch (const std::exception& e) {
    return Reply::reject(std::string("Interner Fehler: ") + e.what());
  } catch (...) {
    return Reply::reject("Interner Fehler");
  }
}

}  // namespace tavrin
