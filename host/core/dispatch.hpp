#pragma once
// Dispatch of one page call: access rule, name lookup, argument reading by key
// with the JSON type checked, handler, reply. Nothing escapes as an exception.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "access.hpp"
#include "result.hpp"

namespace tavrin {

using Json = nlohmann::json;

struct Reply {
  bool ok = false;
  Json value;  // the result, or the rejection value (a JSON string)

  static Reply success(Json v) { return {true, std::move(v)}; }
  static Reply reject(std::string text) { return {false, Json(std::move(text))}; }
};

// The argument object of a call. Own commands get their keys checked before
// the handler runs; plugin handlers read optional or loosely typed keys here.
class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  const Json* find(std::string_view key) const;  // nullptr when absent
  const Json& object() const { return object_; }
  std::string_view command() const { return command_; }

 private:
  std::string_view command_;
  const Json& object_;
};

using Handler = std::function<Result<Json>(const Args&)>;

class Dispatcher {
 public:
  explicit Dispatcher(AccessRule rule);

  enum class Thread { Main, Worker };
  // Replaces the handler of a granted command; unknown names are a programming
  // error. Handlers that wait (network, disk) ask for a worker thread, so the
  // window stays responsive; the reply still comes within the call.
  void set_handler(std::string_view command, Handler handler, Thread thread = Thread::Main);
  bool runs_on_worker(std::string_view command) const;

  // Never throws; a handler exception becomes a rejection.
  Reply dispatch(const Caller& caller, std::string_view command, const Json& args) const;

  const AccessRule& access() const { return rule_; }

 private:
  AccessRule rule_;
  struct Entry {
    Handler handler;
    Thread thread = Thread::Main;
  };
  std::map<std::string, Entry, std::less<>> handlers_;
};

// The rejection texts, shared with the tests.
std::string missing_arg_text(std::string_view command, std::string_view key);
std::string wrong_type_text(std::string_view command, std::string_view key, std::string_view expected);
std::string refused_text(std::string_view command);
std::string unsupported_text(std::string_view command);

}  // namespace tavrin
