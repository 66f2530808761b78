/*
 * Tests the Dispatcher's gatekeeping and replies: the caller's window, frame and origin, the
 * granted list, argument presence and types, and how handler results, errors and exceptions become
 * a Reply. It also covers the replies a fresh dispatcher gives before subsystems register
 * handlers, the worker-thread flag, and the event commands installed over an EventHub, including
 * which event names the page may emit.
 */
#include <gtest/gtest.h>

#include "core/core_plugins.hpp"
#include "core/dispatch.hpp"
#include "core/events.hpp"

namespace tavrin {
namespace {

// The page caller: window main, top frame, and an origin from the list the test dispatcher allows.
const Caller kPage{"main", true, "https://app.orvo.test"};

// Each test builds a fresh dispatcher so handlers set in one never leak into another.
Dispatcher make_dispatcher() { return Dispatcher(AccessRule({"tavrin://app", "https://app.orvo.test"})); }

struct Rejection {
  const char* label;
  Caller caller;
  const char* command;
  Json args;
  std::string text;
};

TEST(Dispatch, RejectsWithoutRunningTheHandler) {
  // A non-object argument value is treated like a missing key, JSON null fails a text check, names
  // are case sensitive, and an allowed origin is still refused from a subframe, another window or
  // an unknown origin.
  const std::vector<Rejection> cases = {
      {"missing key", kPage, "set_presence", Json::object(), missing_arg_text("set_presence", "state")},
      {"args not an object", kPage, "set_presence", Json::array({"busy"}), missing_arg_text("set_presence", "state")},
      {"text expected", kPage, "set_presence", {{"state", 3}}, wrong_type_text("set_presence", "state", "ein Text")},
      {"null is not text", kPage, "headset_set_state", {{"state", nullptr}},
       wrong_type_text("headset_set_state", "state", "ein Text")},
      {"boolean expected", kPage, "autostart_set", {{"enabled", "true"}, {"minimized", false}},
       wrong_type_text("autostart_set", "enabled", "ein Wahrheitswert")},
      {"second key missing", kPage, "autostart_set", {{"enabled", true}}, missing_arg_text("autostart_set", "minimized")},
      {"wrong key name", kPage, "stop_camera_stream", {{"stream_id", "x"}},
       missing_arg_text("stop_camera_stream", "streamId")},
      {"unknown command", kPage, "delete_everything", Json::object(), refused_text("delete_everything")},
      {"case matters", kPage, "Set_Presence", {{"state", "busy"}}, refused_text("Set_Presence")},
      {"hide is not granted", kPage, "plugin:window|hide", Json::object(), refused_text("plugin:window|hide")},
      {"no autostart plug-in", kPage, "plugin:autostart|enable", Json::object(), refused_text("plugin:autostart|enable")},
      {"autostart fallback", kPage, "plugin:autostart|is_enabled", Json::object(),
       refused_text("plugin:autostart|is_enabled")},
      {"foreign origin", {"main", true, "https://evil.test"}, "set_presence", {{"state", "busy"}},
       refused_text("set_presence")},
      {"allowed origin in a subframe", {"main", false, "https://app.orvo.test"}, "set_presence", {{"state", "busy"}},
       refused_text("set_presence")},
      {"other window", {"popup", true, "https://app.orvo.test"}, "set_presence", {{"state", "busy"}},
       refused_text("set_presence")},
      {"origin unknown", {"main", true, ""}, "take_pending_dial", Json::object(), refused_text("take_pending_dial")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dispatcher d = make_dispatcher();
    int runs = 0;
    // A counting handler sits on every command the cases name, so a case that reached its handler
    // would leave runs above zero.
    for (const char* name : {"set_presence", "headset_set_state", "autostart_set", "stop_camera_stream", "take_pending_dial"}) {
      d.set_handler(name, [&runs](const Args&) -> Result<Json> {
        ++runs;
        return Json(nullptr);
      });
    }
    // Each rejection must come back as ok false with exactly the expected text.
    Reply r = d.dispatch(c.caller, c.command, c.args);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.value.is_string());
    EXPECT_EQ(r.value.get<std::string>(), c.text);
    EXPECT_EQ(runs, 0);
  }
}

TEST(Dispatch, RejectionTextNamesKeyAndCommand) {
  // No handler is set here, so the message comes from the argument check alone.
  Reply r = make_dispatcher().dispatch(kPage, "stop_camera_stream", {{"stream_id", "x"}});
  std::string text = r.value.get<std::string>();
  EXPECT_NE(text.find("streamId"), std::string::npos);
  EXPECT_NE(text.find("stop_camera_stream"), std::string::npos);
}

TEST(Dispatch, PlainResultsBeforeSubsystemsInstallTheirs) {
  Dispatcher d = make_dispatcher();
  struct Case {
    const char* command;
    Json args;
    Json expected;
  };
  // A fresh dispatcher replies null for commands with nothing to report, reads autostart as off,
  // and answers the app facility with fixed values.
  const std::vector<Case> cases = {
      {"take_pending_dial", Json::object(), nullptr},
      {"set_presence", {{"state", ""}}, nullptr},
      {"headset_set_state", {{"state", "ring"}}, nullptr},
      {"stop_camera_stream", {{"streamId", "s1"}}, nullptr},
      {"open_telephony_settings", Json::object(), nullptr},
      {"autostart_get", Json::object(), {{"enabled", false}, {"minimized", false}}},
      {"plugin:app|version", Json::object(), "0.1.5"},
      {"plugin:app|identifier", Json::object(), "de.orv.tavrin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Reply r = d.dispatch(kPage, c.command, c.args);
    EXPECT_TRUE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value, c.expected);
  }
  // Work that cannot be done yet says so instead of pretending success.
  for (const char* command : {"autostart_set", "fetch_snapshot", "start_camera_stream"}) {
    SCOPED_TRACE(command);
    // Valid arguments are needed here, otherwise the failure would come from argument checking
    // instead of the missing implementation.
    Json args = std::string(command) == "autostart_set" ? Json{{"enabled", true}, {"minimized", false}}
                                                        : Json{{"url", "http://cam"}};
    Reply r = d.dispatch(kPage, command, args);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.value.is_string());
  }
}

TEST(Dispatch, HandlerGetsArgumentsAndItsResultOrErrorIsTheReply) {
  Dispatcher d = make_dispatcher();
  std::string seen;
  d.set_handler("start_camera_stream", [&seen](const Args& a) -> Result<Json> {
    seen = a.text("url").value();
    // fail gives an error Result whose text becomes the reply value unchanged, as the err case
    // checks.
    if (seen == "bad") return fail("ungueltige Adresse");
    return Json("s1700000000000");
  });
  // A key beyond those declared does not cause a rejection.
  Reply ok = d.dispatch(kPage, "start_camera_stream", {{"url", "http://cam/video"}, {"extra", 1}});
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, "s1700000000000");
  EXPECT_EQ(seen, "http://cam/video");

  Reply err = d.dispatch(kPage, "start_camera_stream", {{"url", "bad"}});
  EXPECT_FALSE(err.ok);
  EXPECT_EQ(err.value, "ungueltige Adresse");

  // A handler set without Dispatcher::Thread::Worker is not marked for the worker.
  EXPECT_FALSE(d.runs_on_worker("start_camera_stream"));
  d.set_handler("fetch_snapshot", [](const Args&) -> Result<Json> { return Json("data:,"); }, Dispatcher::Thread::Worker);
  EXPECT_TRUE(d.runs_on_worker("fetch_snapshot"));
}

TEST(Dispatch, ExceptionsNeverCrossTheBridge) {
  Dispatcher d = make_dispatcher();
  d.set_handler("take_pending_dial", [](const Args&) -> Result<Json> { throw std::runtime_error("boom"); });
  // throw 42 is not a std::exception, so the dispatcher must catch any thrown value, not only
  // exceptions.
  d.set_handler("plugin:window|title", [](const Args&) -> Result<Json> { throw 42; });
  Reply a = d.dispatch(kPage, "take_pending_dial", Json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.value.get<std::string>().find("boom"), std::string::npos);
  EXPECT_FALSE(d.dispatch(kPage, "plugin:window|title", nullptr).ok);
}

// A granted name with no handler fails with the unsupported text, not a refusal and not a silent
// success.
TEST(Dispatch, GrantedPluginWithoutImplementationIsRejectedNotIgnored) {
  Reply r = make_dispatcher().dispatch(kPage, "plugin:menu|popup", Json::object());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, unsupported_text("plugin:menu|popup"));
}

TEST(EventCommands, PageListensEmitsAndUnlistens) {
  Dispatcher d = make_dispatcher();
  EventHub hub;
  install_event_commands(d, hub);
  std::vector<std::pair<std::string, std::string>> delivered;
  // The sink's return value is what emit reports; only deliveries that reach the sink are
  // recorded.
  hub.set_page_sink([&](const std::string& name, const std::string& payload) {
    delivered.emplace_back(name, payload);
    return delivered.size();
  });

  // listen replies with an unsigned id, which unlisten later takes back under the key eventId.
  Reply id = d.dispatch(kPage, "plugin:event|listen", {{"event", "ping"}, {"handler", 7}});
  ASSERT_TRUE(id.ok);
  ASSERT_TRUE(id.value.is_number_unsigned());
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}).ok);
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 2}}).ok);
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}, {"payload", 3}}).ok);
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|unlisten", {{"event", "ping"}, {"eventId", id.value}}).ok);
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|emit", {{"event", "ping"}, {"payload", 4}}).ok);

  // Of four emits, the object payload and the emit_to main payload arrive, as JSON text; the
  // target other and the emit after unlisten deliver nothing.
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], std::make_pair(std::string("ping"), std::string(R"({"n":1})")));
  EXPECT_EQ(delivered[1].second, "2");

  // Empty names and names with spaces, quotes or angle brackets are refused by listen.
  for (const char* bad : {"", "with space", "quote\"", "<script>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(d.dispatch(kPage, "plugin:event|listen", {{"event", bad}}).ok);
  }
}

// Names of the host's own events, under deep-link and window, cannot be raised by the page through
// either command, and the host listener must never fire.
TEST(EventCommands, PageCannotRaiseTheHostsOwnEvents) {
  Dispatcher d = make_dispatcher();
  EventHub hub;
  install_event_commands(d, hub);
  int links = 0;
  hub.listen("deep-link://new-url", [&](const Json&) { ++links; });
  for (const char* command : {"plugin:event|emit", "plugin:event|emit_to"}) {
    SCOPED_TRACE(command);
    Reply r = d.dispatch(kPage, command, {{"target", "main"}, {"event", "deep-link://new-url"}, {"payload", {"tel:110"}}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(d.dispatch(kPage, command, {{"target", "main"}, {"event", "window://resized"}, {"payload", 1}}).ok);
  }
  EXPECT_EQ(links, 0);
  // The page may still listen to them.
  EXPECT_TRUE(d.dispatch(kPage, "plugin:event|listen", {{"event", "window://moved"}}).ok);
}

}  // namespace
}  // namespace tavrin
