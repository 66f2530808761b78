/*
 * Runs HeadsetService's loop thread against fake HID, app and pause objects that all record into
 * one Timeline, then compares the recorded lines with an expected sequence. The fixture's
 * connect() and step() wait on the fake's count of reads the thread is blocked in, so each fed
 * ReadStep is exactly one loop pass. mark() and since() cut the timeline down to the lines one
 * pass added. The HeadsetTiming tests use SteadyPause and real read time-outs, and HeadsetLog
 * sends the service's lines through setup_logging into a file and checks them without their
 * timestamps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

#include "core/dispatch.hpp"
#include "core/logging.hpp"
#include "headset/service.hpp"
#include "headset/testing/fakes.hpp"

namespace tavrin::headset {
namespace {

using testing::FakeApp;
using testing::FakeHid;
using testing::FakePause;
using testing::ReadStep;
using testing::Timeline;
using Lines = std::vector<std::string>;

// Device path that the fake enumerates and that every expected hid line names; push_read and
// fail_writes key their scripted behaviour on it.
constexpr const char* kPath = "/dev/hidraw3";

// Builds the one device description the tests attach; passing std::nullopt as product makes the
// service fall back to the generic name seen in RejectedRingWriteEndsTheConnection's connected
// event.
HidDeviceInfo headset(std::optional<std::wstring> product = L"Evolve 40") {
  return {kPath, 0x0B, 0x05, std::move(product)};
}

// The thread runs for real against the fakes. Reads block until the test
// feeds them, so each step is one loop pass and no real time goes by.
class HeadsetThread : public ::testing::Test {
 protected:
  // Blocked fake reads are released before stopping, so a thread parked in a read can return to
  // its loop and see the stop.
  void TearDown() override {
    hid_.release_reads();
    service_.stop();
  }

  // Starts with the headset attached and returns once the first pass waits in its read.
  void connect() {
    hid_.set_devices({headset()});
    service_.start();
    // Once the first read blocks, every line of the connect pass (enumerate, open, connected
    // event, LED writes) is already in the timeline; dump() prints the whole timeline if the wait
    // fails.
    ASSERT_TRUE(hid_.wait_idle_reads(1)) << dump();
  }
  // Feeds one read and waits until the thread waits in the next one.
  void step(ReadStep s) {
    // The count is taken before feeding, so waiting for n + 1 means the thread consumed this step
    // and finished its pass into the next read; with 3 idle reads so far, step returns when the
    // 4th begins.
    const std::size_t n = hid_.idle_reads();
    hid_.push_read(kPath, std::move(s));
    ASSERT_TRUE(hid_.wait_idle_reads(n + 1)) << dump();
  }
  void step(std::vector<std::uint8_t> report) { step(ReadStep::report(std::move(report))); }

  // Position in the timeline; since(mark()) later returns only the lines added after this point.
  std::size_t mark() const { return timeline_.entries().size(); }
  Lines since(std::size_t from) const {
    Lines all = timeline_.entries();
    // from is clamped to the size, so a mark past the end yields an empty list instead of an
    // iterator out of range.
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  std::string dump() const {
    std::string text;
    for (const auto& e : timeline_.entries()) text += "\n  " + e;
    return text;
  }

  // Declared before the fakes and the service that write into it, so it is built first and
  // destroyed last; the service, declared last, is destroyed before the fakes it holds.
  Timeline timeline_;
  FakeHid hid_{&timeline_};
  FakeApp app_{&timeline_};
  FakePause pause_{&timeline_};
  // The log sink routes the service's log lines into the same timeline, which is why log entries
  // interleave with hid calls and events in the expected lists.
  HeadsetService service_{hid_, app_, pause_, timeline_.log_sink()};
};

TEST_F(HeadsetThread, WithoutHeadsetEveryAttemptIsLoggedAndNothingIsEmitted) {
  // permit(2) lets two pauses finish and the third blocks, so waiting for three started pauses
  // gives exactly three enumerate, log and 3000 ms pause rounds, with init only once.
  pause_.permit(2);
  service_.start();
  ASSERT_TRUE(pause_.wait_started(3));
  EXPECT_EQ(timeline_.entries(), (Lines{
                                     "hid init",
                                     "hid enumerate",
                                     "log [headset] kein Telefonie-HID gefunden",
                                     "pause 3000ms",
                                     "hid enumerate",
                                     "log [headset] kein Telefonie-HID gefunden",
                                     "pause 3000ms",
                                     "hid enumerate",
                                     "log [headset] kein Telefonie-HID gefunden",
                                     "pause 3000ms",
                                 }));
}

TEST_F(HeadsetThread, PluggedInWhileRingingShowsTheRingAtOnce) {
  // Set before start: the state log line comes first, and the first connected pass already writes
  // the ring state without any later state change.
  service_.set_state("ring");
  connect();
  EXPECT_EQ(timeline_.entries(), (Lines{
                                     "log [headset] Frontend meldet Anrufzustand: ring (1)",
                                     "hid init",
                                     "hid enumerate",
                                     "hid open /dev/hidraw3",
                                     "log [headset] verbunden: Evolve 40",
                                     "event headset-connected {\"product\":\"Evolve 40\"}",
                                     "hid write /dev/hidraw3 18 01",
                                     "hid write /dev/hidraw3 17 00",
                                     "log [headset] LED gesetzt: ring=1 offhook=0",
                                 }));
  // Every read used the 250 ms time-out; that time-out is what lets a state change reach the
  // device when no input report arrives.
  for (int timeout : hid_.read_timeouts()) EXPECT_EQ(timeout, 250);
}

TEST_F(HeadsetThread, CommandStoresTheStateAndTheThreadAppliesChanges) {
  Dispatcher dispatcher(AccessRule({"tavrin://app"}));
  install_headset_command(dispatcher, service_);
  const Caller page{"main", true, "tavrin://app"};
  connect();

  struct Case {
    nlohmann::json args;
    Lines expect;  // what one pass after the call shows
  };
  // Each case is one dispatch plus one timed-out read: the state log line appears during the call,
  // and the LED writes come only after the read returns, within the same pass.
  const std::vector<Case> cases = {
      {{{"state", "ring"}},
       {"log [headset] Frontend meldet Anrufzustand: ring (1)", "hid read /dev/hidraw3 timeout",
        "hid write /dev/hidraw3 18 01", "hid write /dev/hidraw3 17 00", "log [headset] LED gesetzt: ring=1 offhook=0"}},
      // The same state again: no log line, no write.
      {{{"state", "ring"}}, {"hid read /dev/hidraw3 timeout"}},
      // Exact and case-sensitive: anything else is idle, logged as the page sent it.
      {{{"state", "RING"}},
       {"log [headset] Frontend meldet Anrufzustand: RING (0)", "hid read /dev/hidraw3 timeout",
        "hid write /dev/hidraw3 18 00", "hid write /dev/hidraw3 17 00", "log [headset] LED gesetzt: ring=0 offhook=0"}},
      {{{"state", "idle"}}, {"hid read /dev/hidraw3 timeout"}},
      {{{"state", "offhook"}},
       {"log [headset] Frontend meldet Anrufzustand: offhook (2)", "hid read /dev/hidraw3 timeout",
        "hid write /dev/hidraw3 18 00", "hid write /dev/hidraw3 17 01", "log [headset] LED gesetzt: ring=0 offhook=1"}},
  };
  for (const auto& c : cases) {
    const std::size_t from = mark();
    // A successful call replies ok with a null value; a failed one carries the error text in
    // value, which the assertion prints.
    Reply reply = dispatcher.dispatch(page, "headset_set_state", c.args);
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(reply.value.is_null());
    step(ReadStep::timeout());
    EXPECT_EQ(since(from), c.expect) << c.args;
  }

  // An empty argument object fails with a message naming the command and the missing key, and the
  // stored state stays at the last applied offhook.
  Reply missing = dispatcher.dispatch(page, "headset_set_state", nlohmann::json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Befehl \"headset_set_state\": Argument \"state\" fehlt");
  EXPECT_EQ(service_.state(), kStateOffHook);
}

TEST_F(HeadsetThread, OnlyTheLastStateOfAPassIsApplied) {
  connect();  // idle applied
  std::size_t from = mark();
  // Two calls between reads log both states, but the pass compares only the final one with what
  // the device already shows: ring then idle ends at the applied idle and writes nothing, while
  // offhook then ring writes ring.
  service_.set_state("ring");
  service_.set_state("idle");
  step(ReadStep::timeout());
  EXPECT_EQ(since(from), (Lines{
                             "log [headset] Frontend meldet Anrufzustand: ring (1)",
                             "log [headset] Frontend meldet Anrufzustand: idle (0)",
                             "hid read /dev/hidraw3 timeout",
                         }));

  from = mark();
  service_.set_state("offhook");
  service_.set_state("ring");
  step(ReadStep::timeout());
  EXPECT_EQ(since(from), (Lines{
                             "log [headset] Frontend meldet Anrufzustand: offhook (2)",
                             "log [headset] Frontend meldet Anrufzustand: ring (1)",
                             "hid read /dev/hidraw3 timeout",
                             "hid write /dev/hidraw3 18 01",
                             "hid write /dev/hidraw3 17 00",
                             "log [headset] LED gesetzt: ring=1 offhook=0",
                         }));
}

// Per the logged decoding of the second byte, bit 0 is mute, bit 1 hook and bit 2 flash, so 03
// gives hook=1 mute=1. Hook events fire only when the bit differs from the remembered value, while
// mute events fire on every report with the bit set.
TEST_F(HeadsetThread, HookOnEveryChangeMuteOnEveryReportWithTheBit) {
  connect();
  const std::size_t from = mark();
  step({0x02, 0x00});  // on hook as remembered: no event
  step({0x02, 0x01});
  step({0x02, 0x01});  // mute is not compared with the previous report
  step({0x02, 0x03});  // hook and mute together: hook first
  step({0x02, 0x02});  // still off hook
  step({0x02, 0x00});
  step({0x02, 0x04});  // flash is only logged
  // A one-byte report and one with another first byte are both logged as unknown with their bytes
  // in hex, and nothing is emitted.
  step({0x02});
  step({0x01, 0x03});
  step(ReadStep::timeout());
  EXPECT_EQ(since(from), (Lines{
                             "hid read /dev/hidraw3 02 00",
                             "log [headset] Input-Report: 00 (hook=0 mute=0 flash=0)",
                             "hid read /dev/hidraw3 02 01",
                             "log [headset] Input-Report: 01 (hook=0 mute=1 flash=0)",
                             "event headset-mute {}",
                             "hid read /dev/hidraw3 02 01",
                             "log [headset] Input-Report: 01 (hook=0 mute=1 flash=0)",
                             "event headset-mute {}",
                             "hid read /dev/hidraw3 02 03",
                             "log [headset] Input-Report: 03 (hook=1 mute=1 flash=0)",
                             "event headset-hook {\"offHook\":true}",
                             "event headset-mute {}",
                             "hid read /dev/hidraw3 02 02",
                             "log [headset] Input-Report: 02 (hook=1 mute=0 flash=0)",
                             "hid read /dev/hidraw3 02 00",
                             "log [headset] Input-Report: 00 (hook=0 mute=0 flash=0)",
                             "event headset-hook {\"offHook\":false}",
                             "hid read /dev/hidraw3 02 04",
                             "log [headset] Input-Report: 04 (hook=0 mute=0 flash=1)",
                             "hid read /dev/hidraw3 02",
                             "log [headset] unbekannter Report: 02 ",
                             "hid read /dev/hidraw3 01 03",
                             "log [headset] unbekannter Report: 01 03 ",
                             "hid read /dev/hidraw3 timeout",
                         }));
}

TEST_F(HeadsetThread, UnplugAndReplugDuringACall) {
  // Offhook is stored before connecting, so the connect pass writes 18 00 and 17 01; the next
  // report then moves the remembered hook to off hook.
  service_.set_state("offhook");
  connect();
  step({0x02, 0x02});  // lifted: offHook true

  // Unplugged: the read fails, the page hears nothing.
  std::size_t from = mark();
  // Fed without step(): after the failure the thread closes the device and enters the retry pause
  // rather than another read, so the test waits for the pause instead.
  hid_.push_read(kPath, ReadStep::failure("No such device"));
  ASSERT_TRUE(pause_.wait_started(1)) << dump();
  EXPECT_EQ(since(from), (Lines{
                             "hid read /dev/hidraw3 failed",
                             "hid close /dev/hidraw3",
                             "log [headset] hidapi error: No such device",
                             "pause 3000ms",
                         }));

  // Plugged in again, still off hook: the state is rewritten and the hook
  // memory starts again at on hook.
  from = mark();
  const std::size_t reads = hid_.idle_reads();
  // Letting the one pause end starts a new enumerate; the device is still listed, so the thread
  // reconnects, rewrites the LEDs and blocks in a read.
  pause_.permit(1);
  ASSERT_TRUE(hid_.wait_idle_reads(reads + 1)) << dump();
  // Same report as before the unplug, yet a hook event is emitted, which shows the remembered hook
  // was reset on reconnect.
  step({0x02, 0x02});
  EXPECT_EQ(since(from), (Lines{
                             "hid enumerate",
                             "hid open /dev/hidraw3",
                             "log [headset] verbunden: Evolve 40",
                             "event headset-connected {\"product\":\"Evolve 40\"}",
                             "hid write /dev/hidraw3 18 00",
                             "hid write /dev/hidraw3 17 01",
                             "log [headset] LED gesetzt: ring=0 offhook=1",
                             "hid read /dev/hidraw3 02 02",
                             "log [headset] Input-Report: 02 (hook=1 mute=0 flash=0)",
                             "event headset-hook {\"offHook\":true}",
                         }));
}

TEST_F(HeadsetThread, RejectedRingWriteEndsTheConnection) {
  // Writes whose first byte is 0x18 fail on this path, so the first LED write of the connect pass
  // ends the connection: the 17 write never happens, and the device is closed before the pause.
  hid_.fail_writes(kPath, 0x18, "Broken pipe");
  hid_.set_devices({headset(std::nullopt)});
  service_.start();
  ASSERT_TRUE(pause_.wait_started(1)) << dump();
  EXPECT_EQ(timeline_.entries(), (Lines{
                                     "hid init",
                                     "hid enumerate",
                                     "hid open /dev/hidraw3",
                                     "log [headset] verbunden: Headset",
                                     "event headset-connected {\"product\":\"Headset\"}",
                                     "hid write /dev/hidraw3 18 00 failed",
                                     "hid close /dev/hidraw3",
                                     "log [headset] LED-Write ring: hidapi error: Broken pipe",
                                     "pause 3000ms",
                                 }));
}

TEST_F(HeadsetThread, FailingEventDeliveryDoesNotStopTheLoop) {
  // Emits fail, but both events are still recorded and the loop goes on to its next read, since
  // step() only returns once that read is waiting.
  app_.fail_emits(true);
  connect();
  const std::size_t from = mark();
  step({0x02, 0x03});
  EXPECT_EQ(since(from), (Lines{
                             "hid read /dev/hidraw3 02 03",
                             "log [headset] Input-Report: 03 (hook=1 mute=1 flash=0)",
                             "event headset-hook {\"offHook\":true}",
                             "event headset-mute {}",
                         }));
}

// Real time, for what only shows with it: the pause is cut short by a stop,
// and a state change reaches the device without any report, through the read
// time-out alone.
TEST(HeadsetTiming, StopEndsTheRetryPauseAtOnce) {
  // No devices are listed, so the thread enumerates, logs and enters the real pause; stop() has to
  // cut that pause short, well under its 3000 ms.
  Timeline timeline;
  FakeHid hid(&timeline);
  FakeApp app(&timeline);
  SteadyPause pause;
  HeadsetService service(hid, app, pause, timeline.log_sink());
  service.start();
  // Three entries mean init, enumerate and the not-found log line, so the thread is in the pause
  // or about to enter it.
  ASSERT_TRUE(timeline.wait_until([](const Lines& e) { return e.size() >= 3; }));
  const auto begin = std::chrono::steady_clock::now();
  service.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  EXPECT_EQ(timeline.entries(), (Lines{"hid init", "hid enumerate", "log [headset] kein Telefonie-HID gefunden"}));
}

TEST(HeadsetTiming, StateChangeReachesTheDeviceThroughTheReadTimeOut) {
  Timeline timeline;
  // Idle::TimeOut makes unfed reads time out on their own, so the loop keeps cycling without the
  // test feeding steps.
  FakeHid hid(&timeline, FakeHid::Idle::TimeOut);
  FakeApp app(&timeline);
  SteadyPause pause;
  HeadsetService service(hid, app, pause, timeline.log_sink());
  hid.set_devices({headset()});
  service.start();
  auto has = [&](const std::string& entry) {
    return timeline.wait_until([&](const Lines& e) { return std::find(e.begin(), e.end(), entry) != e.end(); });
  };
  // Waiting for the connect pass's LED log line ensures the ring change below is measured against
  // a loop that is already connected.
  ASSERT_TRUE(has("log [headset] LED gesetzt: ring=0 offhook=0"));
  const auto begin = std::chrono::steady_clock::now();
  service.set_state("ring");
  ASSERT_TRUE(has("hid write /dev/hidraw3 18 01"));
  // One read time-out is 250 ms; the margin is for a busy machine (the
  // benchmark has the figures).
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  service.stop();
  // Even with real time, every read the thread made used the same 250 ms time-out.
  for (int timeout : hid.read_timeouts()) EXPECT_EQ(timeout, 250);
}

// The lines go through the host's log with the headset's own target.
TEST(HeadsetLog, EveryKindOfLineWithTheHeadsetTarget) {
  namespace fs = std::filesystem;
  // A directory named after the process id keeps parallel runs apart; it is removed before logging
  // starts and after the file is read.
  const fs::path dir = fs::temp_directory_path() / ("tavrin-headset-log-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_TRUE(setup_logging({dir, false}).ok());
  {
    Timeline timeline;
    FakeHid hid(&timeline);
    FakeApp app(&timeline);
    FakePause pause(&timeline);
    // No log sink is passed, so the lines go to the host log set up above rather than to the
    // timeline.
    HeadsetService service(hid, app, pause);
    hid.set_devices({headset()});
    service.set_state("ring");
    service.start();
    ASSERT_TRUE(hid.wait_idle_reads(1));
    // All three reads are queued at once; the failure sends the thread into the pause, which marks
    // the end of what gets logged.
    hid.push_read(kPath, ReadStep::report({0x02, 0x05}));
    hid.push_read(kPath, ReadStep::report({0x09}));
    // A failure without a message is logged with the placeholder text seen in the last expected
    // line.
    hid.push_read(kPath, ReadStep::failure(std::nullopt));
    ASSERT_TRUE(pause.wait_started(1));
    service.stop();
  }
  // Logging is shut down before the file is opened, so reading it sees the finished log.
  shutdown_logging();

  std::ifstream in(dir / "tavrin.log");
  Lines got;
  // Strips the leading date and time brackets so the comparison does not depend on when the test
  // ran.
  const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])");
  for (std::string line; std::getline(in, line);) got.push_back(std::regex_replace(line, stamp, ""));
  fs::remove_all(dir);
  EXPECT_EQ(got, (Lines{
                     "[INFO][app_lib::headset] [headset] Frontend meldet Anrufzustand: ring (1)",
                     "[INFO][app_lib::headset] [headset] verbunden: Evolve 40",
                     "[INFO][app_lib::headset] [headset] LED gesetzt: ring=1 offhook=0",
                     "[INFO][app_lib::headset] [headset] Input-Report: 05 (hook=0 mute=1 flash=1)",
                     "[INFO][app_lib::headset] [headset] unbekannter Report: 09 ",
                     "[INFO][app_lib::headset] [headset] hidapi error: (could not get error message)",
                 }));
}

}  // namespace
}  // namespace tavrin::headset
