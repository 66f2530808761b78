/*
 * Tests the dial link intake from link parsing to the page commands. Fakes stand in for the clock,
 * the application and the registration, so each test moves time by hand and reads back exactly
 * which events, window shows and registration calls happened. LogCapture reads the real log file
 * back so expected log lines can be compared in order. The numbers a link yields, the 120 s life
 * of a pending number and the order of registration steps are all pinned down by tables of cases.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/dispatch.hpp"
#include "core/events.hpp"
#include "core/logging.hpp"
#include "telephony/dial_link.hpp"
#include "telephony/registration.hpp"
#include "telephony/telephony_commands.hpp"

namespace tavrin::telephony {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Time moves only through advance, so ages are exact: put, then advance(119999ms), gives a number
// just under 120 s old.
class FakeClock final : public MonotonicClock {
 public:
  time_point now() const override { return now_; }
  void advance(std::chrono::steady_clock::duration d) { now_ += d; }

 private:
  // The tests only use differences from this starting point, never the value itself.
  time_point now_{std::chrono::hours(1000)};
};

// Records what the intake does to the application.
class FakeApp : public AppHandle {
 public:
  // Each event is recorded before on_emit runs, so a hook can act while the event is still being
  // sent; the id 0 it returns is not checked by any test here.
  std::uint64_t emit_event(std::string_view event, const nlohmann::json& payload) override {
    events.push_back({std::string(event), payload});
    if (on_emit) on_emit();
    return 0;
  }
  // Reports every event as delivered at once, so nothing in the code under test waits here.
  bool wait_delivered(std::uint64_t, std::chrono::milliseconds) override { return true; }
  void show_main_window() override {
    ++shown;
    if (on_show) on_show();
  }
  // Runs the posted task inline on the caller's thread, so posted work has finished before the
  // call that posted it returns.
  void post(std::function<void()> task) override { task(); }

  std::vector<std::pair<std::string, nlohmann::json>> events;
  int shown = 0;
  std::function<void()> on_emit, on_show;
};

// The host's log file, read back after the code under test wrote to it.
class LogCapture {
 public:
  // The folder name joins the process id and the test name, so separate test processes and
  // consecutive tests get separate logs; leftovers from an earlier run are removed before logging
  // starts.
  LogCapture() {
    dir_ = fs::temp_directory_path() / ("tavrin-tel-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    EXPECT_TRUE(setup_logging({dir_, false}).ok());
  }
  ~LogCapture() {
    shutdown_logging();
    fs::remove_all(dir_);
  }
  // The messages (after the "] " that ends the target), in order.
  std::vector<std::string> messages() {
    // Logging is stopped while the file is read and started again on the same folder afterwards,
    // so the test can keep logging after reading.
    shutdown_logging();
    std::ifstream in(dir_ / "tavrin.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      // "][app_lib] " is 11 characters long, so at + 11 is the first character of the message; a
      // line without that marker is kept whole.
      auto at = line.find("][app_lib] ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 11));
    }
    EXPECT_TRUE(setup_logging({dir_, false}).ok());
    return out;
  }

 private:
  fs::path dir_;
};

// Blanks, brackets, dashes, dots and slashes are dropped, a leading "+" stays while later ones
// vanish, and everything from ";" or "?" on is cut. For example, "tel:0049-30.1234/5" gives
// "00493012345". Only lower-case tel or callto at the very start counts, and a link with nothing
// left to dial gives nullopt.
TEST(DialLink, NumberFromLink) {
  struct Case {
    const char* link;
    std::optional<std::string> number;
  };
  const std::vector<Case> cases = {
      {"tel:+49 (30) 1234-567", "+49301234567"},
      {"callto://+49301234", "+49301234"},
      {"tel:%2B49301234", "+49301234"},
      {"tel:%2b49301234", "+49301234"},
      {"tel:0301234;phone-context=+49", "0301234"},
      {"tel:+49+30", "+4930"},
      {"tel:*21#", "*21#"},
      {"tel:49+30", "4930"},
      {"tel:///0301234", "0301234"},
      {"callto:+49 30 1234", "+49301234"},
      {"tel:0049-30.1234/5", "00493012345"},
      {"tel:123?call=1", "123"},
      // Percent-encoded as browsers hand links over: the escape is one character.
      {"tel:+49%2030%201234", "+49301234"},
      {"tel:%2B49%20(30)%201234-567", "+49301234567"},
      {"tel:*21%23", "*21#"},
      {"tel:12%3B34", "1234"},
      {"tel:12%", "12"},
      {"tel:1%G5", "15"},
      // Nothing to dial: ignored without a trace.
      {"tel:abc", std::nullopt},
      {"sip:123", std::nullopt},
      {"TEL:123", std::nullopt},
      {"Callto:123", std::nullopt},
      {"tel:", std::nullopt},
      {"tel", std::nullopt},
      {"callto:", std::nullopt},
      {"tel:;123", std::nullopt},
      {"tel:?123", std::nullopt},
      {" tel:123", std::nullopt},
  };
  // Streaming the link names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(number_from_link(c.link), c.number) << c.link;
}

// A scheme must start with a letter, may hold letters, digits, "+", "-" and ".", and must end in a
// colon; a blank after the colon is accepted, but a newline or DEL anywhere rejects the URL.
TEST(DialLink, AbsoluteUrl) {
  for (const char* ok : {"tel:+49301234", "callto://+4930", "https://x.test/", "x-y.z+1:a b"}) {
    EXPECT_TRUE(is_absolute_url(ok)) << ok;
  }
  for (const char* bad : {"", "+4930", ":123", "1tel:123", "te l:1", "tel:1\n2", "tel:1\x7f"}) {
    EXPECT_FALSE(is_absolute_url(bad)) << bad;
  }
}

// 119999 ms and 120 s bracket the limit. The second take must find the slot empty, whether the
// first one handed the number out or dropped it as too old.
TEST(PendingDial, HandsOutOnceAndOnlyWhileYoungerThan120WholeSeconds) {
  struct Case {
    std::chrono::milliseconds age;
    bool handed_out;
  };
  for (const Case& c : std::vector<Case>{{0ms, true}, {119s, true}, {119999ms, true}, {120s, false}, {121s, false}}) {
    FakeClock clock;
    PendingDial pending(clock);
    pending.put("+4930");
    clock.advance(c.age);
    EXPECT_EQ(pending.take(), c.handed_out ? std::optional<std::string>("+4930") : std::nullopt) << c.age.count();
    EXPECT_EQ(pending.take(), std::nullopt) << "slot not empty after a fetch at " << c.age.count() << " ms";
  }
}

TEST(PendingDial, ANewNumberReplacesTheOldOneAndRestartsItsAge) {
  FakeClock clock;
  PendingDial pending(clock);
  pending.put("111");
  clock.advance(100s);
  pending.put("222");
  clock.advance(100s);  // 200 s after the first, 100 s after the second
  EXPECT_EQ(pending.take(), "222");
  EXPECT_EQ(pending.take(), std::nullopt);
}

// One link gives one dial-request event with the cleaned number and one window show. The page's
// fetch through take_pending_dial empties the slot, so a second fetch gives null. The arrival and
// the fetch each write one log line.
TEST(HandleDialLink, StoresAnnouncesShowsAndLogs) {
  LogCapture log;
  FakeApp app;
  PendingDial pending;
  handle_dial_link(app, pending, "tel:+49 (30) 1234-567");

  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "dial-request");
  EXPECT_EQ(app.events[0].second, (nlohmann::json{{"number", "+49301234567"}}));
  EXPECT_EQ(app.shown, 1);
  EXPECT_EQ(take_pending_dial(pending), "+49301234567");
  EXPECT_EQ(take_pending_dial(pending), nullptr);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"[tel] tel:+49 (30) 1234-567 -> +49301234567",
                                                      "[tel] Frontend holt wartende Nummer ab: +49301234567"}));
}

// A number stored beforehand survives these links untouched, which shows an ignored link leaves
// the slot alone.
TEST(HandleDialLink, LinksWithoutANumberLeaveNoTrace) {
  LogCapture log;
  FakeApp app;
  PendingDial pending;
  pending.put("0301234");
  // "callto:;x" gives nothing because everything from ";" on is cut before digits are looked for.
  for (const char* link : {"tel:abc", "sip:123", "TEL:123", "callto:;x"}) handle_dial_link(app, pending, link);
  EXPECT_TRUE(app.events.empty());
  EXPECT_EQ(app.shown, 0);
  EXPECT_EQ(pending.take(), "0301234") << "an ignored link must not touch the pending number";
  EXPECT_TRUE(log.messages().empty());
}

// Only the arrival is logged: a fetch at exactly 120 s gives null and writes no line.
TEST(HandleDialLink, ATooOldNumberIsDroppedSilently) {
  LogCapture log;
  FakeClock clock;
  FakeApp app;
  PendingDial pending(clock);
  handle_dial_link(app, pending, "tel:0301234");
  clock.advance(120s);
  EXPECT_EQ(take_pending_dial(pending), nullptr);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"[tel] tel:0301234 -> 0301234"}));
}

TEST(HandleDialLink, TheSlotIsFreeWhileTheEventGoesOutAndTheWindowShows) {
  // The page may fetch from another thread the moment it hears the event; a
  // slot still locked then would stall it (or deadlock a same-thread fetch).
  FakeApp app;
  PendingDial pending;
  bool fetch_during_emit = false, store_during_show = false;
  std::optional<std::string> fetched;
  // Declared last, so destroyed first: a failing run waits for its helpers
  // (which finish once the call returns) instead of hanging inside it.
  std::vector<std::future<void>> work;
  // Runs the job on a new thread and reports whether it finished within 2 s; a job stuck on a
  // locked slot gives false instead of hanging the test.
  auto from_other_thread = [&work](std::function<void()> job) {
    work.push_back(std::async(std::launch::async, std::move(job)));
    return work.back().wait_for(2s) == std::future_status::ready;
  };
  // The fetch runs inside emit_event, so fetched holds the number only if it was stored before the
  // event went out.
  app.on_emit = [&] { fetch_during_emit = from_other_thread([&] { fetched = pending.take(); }); };
  // The store runs inside show_main_window; only its finishing in time is checked, not the "999"
  // it leaves behind.
  app.on_show = [&] { store_during_show = from_other_thread([&] { pending.put("999"); }); };
  handle_dial_link(app, pending, "tel:0301234");
  EXPECT_TRUE(fetch_during_emit);
  EXPECT_TRUE(store_during_show);
  EXPECT_EQ(fetched, "0301234");
}

// Links are taken only when the payload is an array whose every element is a string with an
// absolute URL. Each tel or callto link is then announced in order and other schemes are skipped;
// any other payload announces nothing.
TEST(DeepLinkEvent, TakesInAnArrayOfUrlsWholeOrNotAtAll) {
  struct Case {
    const char* label;
    nlohmann::json payload;
    std::vector<std::string> numbers;  // announced, in order
  };
  const std::vector<Case> cases = {
      {"one link", nlohmann::json::array({"tel:+49301234"}), {"+49301234"}},
      {"two links in order", nlohmann::json::array({"tel:111", "callto://222"}), {"111", "222"}},
      {"other schemes are skipped", nlohmann::json::array({"https://x.test/", "tel:333"}), {"333"}},
      {"encoded by the URL parser", nlohmann::json::array({"tel:+49%20(30)%201234"}), {"+49301234"}},
      {"not an array", nlohmann::json("tel:111"), {}},
      {"an object", nlohmann::json{{"url", "tel:111"}}, {}},
      {"a non-text element spoils all", nlohmann::json::array({"tel:111", 42}), {}},
      {"a relative URL spoils all", nlohmann::json::array({"tel:111", "+4930"}), {}},
      {"an empty array", nlohmann::json::array(), {}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    PendingDial pending;
    take_in_deep_link_event(app, pending, c.payload);
    std::vector<std::string> announced;
    // Collects the number field of each event, in the order they were emitted.
    for (const auto& [name, payload] : app.events) announced.push_back(payload.at("number").get<std::string>());
    EXPECT_EQ(announced, c.numbers) << c.label;
  }
}

// Records each call by name, in order, and can fail either registration step with a fixed error
// text.
class FakeRegistration final : public Registration {
 public:
  Result<void> register_schemes() override {
    calls.push_back("schemes");
    return schemes_fail ? Result<void>(fail("Zugriff verweigert")) : Result<void>();
  }
  Result<void> register_telephony_app() override {
    calls.push_back("app");
    return app_fail ? Result<void>(fail("Schreibschutz")) : Result<void>();
  }
  void open_telephony_settings() override { calls.push_back("settings"); }

  bool schemes_fail = false, app_fail = false;
  std::vector<std::string> calls;
};

// Both steps are called in order even when the first fails, and each failing step adds exactly one
// warning that carries its error text.
TEST(RegisterWithSystem, WarnsForEachFailureAndGoesOn) {
  struct Case {
    bool schemes_fail, app_fail;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {false, false, {}},
      {true,
       true,
       {"[tel] Protokoll-Registrierung fehlgeschlagen: Zugriff verweigert",
        "[tel] Telefonie-App-Registrierung fehlgeschlagen: Schreibschutz"}},
      {false, true, {"[tel] Telefonie-App-Registrierung fehlgeschlagen: Schreibschutz"}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    FakeRegistration registration;
    registration.schemes_fail = c.schemes_fail;
    registration.app_fail = c.app_fail;
    register_with_system(registration);
    EXPECT_EQ(registration.calls, (std::vector<std::string>{"schemes", "app"}));
    EXPECT_EQ(log.messages(), c.warnings);
  }
}

TEST(TelephonyCommands, TakePendingDialRepliesNullWhenEmptyAndSettingsAlwaysNull) {
  Dispatcher dispatcher(AccessRule({"tavrin://app"}));
  PendingDial pending;
  FakeRegistration registration;
  install_telephony_commands(dispatcher, pending, registration);
  const Caller page{"main", true, "tavrin://app"};

  Reply empty = dispatcher.dispatch(page, "take_pending_dial", nlohmann::json::object());
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, nullptr);

  pending.put("+4930");
  Reply number = dispatcher.dispatch(page, "take_pending_dial", nlohmann::json::object());
  EXPECT_TRUE(number.ok);
  EXPECT_EQ(number.value, "+4930");

  Reply settings = dispatcher.dispatch(page, "open_telephony_settings", nlohmann::json::object());
  EXPECT_TRUE(settings.ok);
  EXPECT_EQ(settings.value, nullptr);
  EXPECT_EQ(registration.calls, std::vector<std::string>{"settings"});
}

}  // namespace
}  // namespace tavrin::telephony
