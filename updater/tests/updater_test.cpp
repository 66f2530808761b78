// The page's update commands end to end below the shell: a real dispatcher, a
// local feed server, signatures made with a key of this test run, and an
// update tree in a temporary folder.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/identity.hpp"
#include "testing.hpp"
#include "updater/restart.hpp"
#include "updater/updater.hpp"

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using Json = nlohmann::json;

// Every command is dispatched as this caller; its third value is the same string the AccessRule in
// make_updater allows.
const Caller kPage{"main", true, "tavrin://app"};

// Local HTTP server on a free loopback port with its own thread; its routes read feed and payload
// state that tests change through publish, answer and serve_instead, always under mutex_.
class FeedServer {
 public:
  FeedServer() {
    // Answers with the stored status and body, so answer() can make the feed fail or return
    // non-JSON.
    server_.Get("/dl/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = feed_status_;
      res.set_content(feed_, "application/json");
    });
    server_.Get("/old/feed.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/dl/latest.json");
    });
    // Waits 1000 ms before answering, longer than the 200 ms timeout and the 800 ms bound used in
    // CheckErrorsAreClear.
    server_.Get("/dl/hanging.json", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      res.set_content("{}", "application/json");
    });
    server_.Get("/files/app.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Counted so tests can tell whether a check or a refused update fetched the payload.
      ++payload_requests_;
      res.set_content(std::string(payload_.begin(), payload_.end()), "application/octet-stream");
    });
    // Sends a few bytes, then nothing for a long time.
    server_.Get("/files/stalling", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        // The first call writes 4 bytes. Each later call writes nothing, waits 50 ms and keeps the
        // stream open while the client stays connected, so the transfer never completes and only
        // closing the resource ends it.
        if (offset == 0) return sink.write("abcd", 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.is_writable();
      });
    });
    // Binding to any port lets the system pick a free one; the loop below waits until the server
    // listens, so no request comes before it is up.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FeedServer() {
    // stop() makes listen_after_bind return, which must happen before join or the destructor would
    // block.
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void publish(const std::string& version, const Bytes& payload, const std::string& signature,
               const std::string& file = "/files/app.tar.gz") {
    // The feed lists only platform_key(), so a check on this platform finds the entry.
    Json feed = {{"version", version},
                 {"notes", "Neu: Rückrufliste"},
                 {"pub_date", "2026-10-01T08:00:00Z"},
                 {"platforms", {{std::string(platform_key()), {{"url", url(file)}, {"signature", signature}}}}}};
    std::lock_guard lock(mutex_);
    feed_ = feed.dump();
    // Publishing resets a failure set by answer() and serves the newly signed bytes.
    feed_status_ = 200;
    payload_ = payload;
  }
  // Changes only the feed answer; the served payload stays as it was.
  void answer(int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    feed_status_ = status;
    feed_ = body;
  }
  // Lets the served bytes differ from those the published signature covers.
  void serve_instead(const Bytes& payload) {
    std::lock_guard lock(mutex_);
    payload_ = payload;
  }
  int payload_requests() {
    std::lock_guard lock(mutex_);
    return payload_requests_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string feed_ = "{}";
  int feed_status_ = 200;
  Bytes payload_;
  int payload_requests_ = 0;
};

Bytes version_payload(const std::string& version) {
  // Incompressible and big enough to arrive in several chunks.
  std::string blob(600 * 1024, '\0');
  randombytes_buf(blob.data(), blob.size());
  return testing::gzip(testing::make_tar({
      {"Orvo-Tavrin", testing::program_script(version), '0', 0755},
      {"resources/blob", blob, '0', 0644},
  }));
}

std::string run(const fs::path& program) {
  std::string out;
  // Runs the program through the shell with its path quoted and stderr merged; returns all output,
  // or an empty string if popen fails.
  FILE* p = ::popen(("'" + program.string() + "' 2>&1").c_str(), "r");
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

// Members are built in declaration order, so server and tree exist before SetUp, and destroyed in
// reverse, so dispatcher and updater go first.
class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree starts at 0.1.5, the version make_updater reports as current.
    program_ = testing::make_update_tree(tree_.path(), "0.1.5");
    make_updater(key_.configured());
  }

  // Replaces both updater and dispatcher; tests call it again to swap the key or the feed path.
  void make_updater(const std::string& public_key, const std::string& feed_path = "/dl/latest.json") {
    UpdaterSettings s;
    s.feed_url = server_.url(feed_path);
    s.public_key = public_key;
    s.current_version = "0.1.5";
    s.platform = std::string(platform_key());
    s.program = program_;
    s.feed_limits.total_timeout = std::chrono::milliseconds(5000);
    s.download_limits.stall_timeout = std::chrono::seconds(5);
    updater_ = std::make_shared<Updater>(s, app_);
    dispatcher_ = std::make_unique<Dispatcher>(AccessRule({"tavrin://app"}));
    install_updater_commands(*dispatcher_, updater_);
  }

  Reply call(const std::string& command, const Json& args = Json::object()) {
    return dispatcher_->dispatch(kPage, command, args);
  }

  // A check that must find an update; returns its rid.
  std::uint64_t check_finds(const std::string& version) {
    Reply r = call("plugin:updater|check");
    // Failures are recorded without leaving early; a reply with no rid gives 0.
    EXPECT_TRUE(r.ok) << r.value;
    EXPECT_TRUE(r.value.is_object()) << r.value;
    EXPECT_EQ(r.value.value("version", ""), version);
    return r.value.value("rid", std::uint64_t{0});
  }

  // Reads the link text, not its resolved path, so the value looks like versions/0.1.5.
  std::string current() const { return fs::read_symlink(tree_.path() / "current").string(); }

  std::vector<Json> channel(std::uint64_t id) const {
    std::vector<Json> out;
    for (const auto& e : app_.events())
      if (e.name == "channel://" + std::to_string(id)) out.push_back(e.payload);
    return out;
  }

  FeedServer server_;
  testing::TempDir tree_;
  fs::path program_;
  testing::TestKey key_;
  testing::RecordingApp app_;
  std::shared_ptr<Updater> updater_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(UpdaterCommands, CheckAnswersNullOrADescriptor) {
  const Bytes payload = version_payload("0.2.0");
  // The same version, an older one, a v-prefixed same version and a pre-release of it all count as
  // no update, so the check answers null.
  for (const char* same_or_older : {"0.1.5", "0.1.4", "v0.1.5", "0.1.5-rc.1"}) {
    server_.publish(same_or_older, payload, key_.feed_signature(payload));
    Reply r = call("plugin:updater|check");
    EXPECT_TRUE(r.ok && r.value.is_null()) << same_or_older << ": " << r.value;
  }
  // A 204 with an empty body also means no update.
  server_.answer(204, "");
  EXPECT_TRUE(call("plugin:updater|check").value.is_null());

  server_.publish("0.2.0", payload, key_.feed_signature(payload));
  Reply r = call("plugin:updater|check", Json::object());
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_TRUE(r.value["rid"].is_number_unsigned());
  EXPECT_EQ(r.value["currentVersion"], "0.1.5");
  EXPECT_EQ(r.value["version"], "0.2.0");
  EXPECT_EQ(r.value["date"], "2026-10-01T08:00:00Z");
  EXPECT_EQ(r.value["body"], "Neu: Rückrufliste");
  EXPECT_EQ(r.value["rawJson"]["platforms"][std::string(platform_key())]["url"], server_.url("/files/app.tar.gz"));
  // A second check gets a new rid rather than the first one.
  EXPECT_NE(call("plugin:updater|check").value["rid"], r.value["rid"]) << "each check keeps its own descriptor";
  EXPECT_EQ(server_.payload_requests(), 0) << "checking downloads nothing";
}

TEST_F(UpdaterCommands, CheckErrorsAreClear) {
  struct Case {
    const char* label;
    int status;
    std::string body;
    std::string error;
  };
  const std::string where = " für die Plattform " + std::string(platform_key());
  // Each case sets the feed answer and expects the exact error text of the check.
  const std::vector<Case> cases = {
      {"server error", 500, "oops", "Update-Feed nicht erreichbar: HTTP 500"},
      {"not found", 404, "", "Update-Feed nicht erreichbar: HTTP 404"},
      {"not JSON", 200, "<html>", "Update-Feed ist kein gültiges JSON"},
      {"no platform", 200, R"({"version":"0.2.0","platforms":{"other-arch":{"url":"https://x","signature":"s"}}})",
       "Update-Feed: keine Angaben" + where},
      {"no signature", 200,
       R"({"version":"0.2.0","platforms":{")" + std::string(platform_key()) + R"(":{"url":"https://x/a"}}})",
       "Update-Feed: \"signature\" fehlt" + where},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server_.answer(c.status, c.body);
    Reply r = call("plugin:updater|check");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, c.error);
  }

  // The 200 ms timeout argument applies instead of the 5000 ms feed limit. The server waits 1000
  // ms, so ending under 800 ms shows the argument took effect.
  make_updater(key_.configured(), "/dl/hanging.json");
  auto started = std::chrono::steady_clock::now();
  Reply slow = call("plugin:updater|check", {{"timeout", 200}});
  EXPECT_FALSE(slow.ok);
  EXPECT_TRUE(slow.value.get<std::string>().starts_with("Update-Feed nicht erreichbar: ")) << slow.value;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
}

TEST_F(UpdaterCommands, FollowsRedirectsOfTheFeed) {
  make_updater(key_.configured(), "/old/feed.json");
  const Bytes payload = version_payload("0.2.0");
  server_.publish("0.2.0", payload, key_.feed_signature(payload));
  EXPECT_EQ(call("plugin:updater|check").value.value("version", ""), "0.2.0");
}

TEST_F(UpdaterCommands, DownloadReportsProgressThenInstallSwitchesTheTree) {
  const Bytes payload = version_payload("0.2.0");
  server_.publish("0.2.0", payload, key_.feed_signature(payload));
  const auto rid = check_finds("0.2.0");

  // Install refuses a rid whose bytes were never downloaded.
  Reply early = call("plugin:updater|install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "Update ist noch nicht geladen: zuerst herunterladen");

  Reply d = call("plugin:updater|download", {{"rid", rid}, {"onEvent", 7}});
  ASSERT_TRUE(d.ok) << d.value;
  EXPECT_EQ(current(), "versions/0.1.5") << "downloading installs nothing";
  auto events = channel(7);
  // At least 4 means Started, two or more Progress events, and Finished.
  ASSERT_GE(events.size(), 4u) << "Started, Progress as chunks arrive, Finished";
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", payload.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::uint64_t sum = 0;
  // Every event between the first and last must be Progress, and their chunk lengths must add up
  // to the payload size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress");
    sum += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, payload.size());

  Reply i = call("plugin:updater|install", {{"rid", rid}, {"onEvent", 8}});
  ASSERT_TRUE(i.ok) << i.value;
  EXPECT_EQ(current(), "versions/0.2.0");
  // What a restart would start now is the new version.
  auto plan = plan_restart(program_, {program_.string()});
  EXPECT_EQ(run(plan.program), "version 0.2.0 \n");
  // After a successful install the rid has no downloaded bytes left.
  EXPECT_EQ(call("plugin:updater|install", {{"rid", rid}}).value,
            "Update ist noch nicht geladen: zuerst herunterladen")
      << "the kept bytes are used once";
}

TEST_F(UpdaterCommands, DownloadAndInstallWithLegacySignature) {
  const Bytes payload = version_payload("0.3.0-rc.1");
  // prehashed false gives an Ed-tagged signature over the raw archive.
  server_.publish("0.3.0-rc.1", payload, key_.feed_signature(payload, false));
  const auto rid = check_finds("0.3.0-rc.1");
  // download_and_install does both steps in one call and still reports on channel 3.
  Reply r = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 3}});
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(current(), "versions/0.3.0-rc.1");
  EXPECT_EQ(channel(3).back(), (Json{{"event", "Finished"}}));
}

TEST_F(UpdaterCommands, NothingUnverifiedIsInstalled) {
  const Bytes payload = version_payload("0.2.0");
  Bytes tampered = payload;
  // Toggles bit 0x20 of the middle byte, so the served archive no longer matches the signature.
  tampered[tampered.size() / 2] ^= 0x20;
  testing::TestKey stranger;
  struct Case {
    const char* label;
    std::string public_key;
    std::string signature;
    Bytes served;
    std::string error_part;
    bool downloads;
  };
  // downloads tells whether the payload is fetched before refusing; with no key the updater stops
  // before any request.
  const std::vector<Case> cases = {
      {"tampered payload", key_.configured(), key_.feed_signature(payload), tampered, "passt nicht zur heruntergeladenen",
       true},
      {"signed by a stranger", key_.configured(), stranger.feed_signature(payload), payload, "fremden Schlüssel", true},
      {"signature not Base64", key_.configured(), "***", payload, "kein gültiges Base64", true},
      {"no key built in", "", key_.feed_signature(payload), payload, "Kein öffentlicher Update-Schlüssel", false},
  };
  const auto tree_before = current();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh updater with its own key; serve_instead follows publish so the feed
    // signs payload while c.served is sent.
    make_updater(c.public_key);
    server_.publish("0.2.0", payload, c.signature);
    server_.serve_instead(c.served);
    // Snapshot so the request count is compared per case.
    const int requests = server_.payload_requests();
    const auto rid = check_finds("0.2.0");
    Reply r = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 1}});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.value.get<std::string>().find(c.error_part), std::string::npos) << r.value;
    EXPECT_EQ(server_.payload_requests() - requests, c.downloads ? 1 : 0);
    EXPECT_EQ(current(), tree_before);
    // No new version folder is left behind, and the old program still runs.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_.path() / "versions"), fs::directory_iterator()), 1);
    EXPECT_EQ(run(tree_.path() / "current/Orvo-Tavrin"), "version 0.1.5 \n");
    Reply later = call("plugin:updater|install", {{"rid", rid}});
    EXPECT_EQ(later.value, "Update ist noch nicht geladen: zuerst herunterladen") << "refused bytes are not kept";
  }
}

TEST_F(UpdaterCommands, ASlowPageGetsProgressSummedUp) {
  const Bytes payload = version_payload("0.2.0");
  server_.publish("0.2.0", payload, key_.feed_signature(payload));
  // With the page stalled no emit counts as delivered, so all progress arrives as one Progress
  // event with the full size.
  app_.set_page_stalled(true);
  Reply r = call("plugin:updater|download", {{"rid", check_finds("0.2.0")}, {"onEvent", 5}});
  ASSERT_TRUE(r.ok) << r.value;
  auto events = channel(5);
  ASSERT_EQ(events.size(), 3u) << "Started, one Progress with everything, Finished";
  EXPECT_EQ(events[1], (Json{{"event", "Progress"}, {"data", {{"chunkLength", payload.size()}}}}));
}

TEST_F(UpdaterCommands, ResourcesAndArguments) {
  const Bytes payload = version_payload("0.2.0");
  server_.publish("0.2.0", payload, key_.feed_signature(payload));
  const auto rid = check_finds("0.2.0");
  // rid must be a JSON integer: a string, a fraction and a missing rid each get their own message.
  EXPECT_EQ(call("plugin:updater|download", {{"rid", "1"}}).value,
            "Befehl \"plugin:updater|download\": Argument \"rid\" muss eine Zahl sein");
  EXPECT_EQ(call("plugin:updater|download", {{"rid", 1.5}}).value,
            "Befehl \"plugin:updater|download\": Argument \"rid\" muss eine ganze Zahl sein");
  EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}, {"onEvent", "x"}}).value,
            "Befehl \"plugin:updater|download\": Argument \"onEvent\" muss eine Zahl sein");
  EXPECT_EQ(call("plugin:updater|download", Json::object()).value,
            "Befehl \"plugin:updater|download\": Argument \"rid\" fehlt");

  // Closing frees the rid; a later download and a second close then fail, and nothing was fetched.
  Reply closed = call("plugin:resources|close", {{"rid", rid}});
  EXPECT_TRUE(closed.ok && closed.value.is_null()) << closed.value;
  Reply gone = call("plugin:updater|download", {{"rid", rid}, {"onEvent", 1}});
  EXPECT_FALSE(gone.ok);
  EXPECT_TRUE(gone.value.get<std::string>().starts_with("Unbekanntes Update")) << gone.value;
  EXPECT_FALSE(call("plugin:resources|close", {{"rid", rid}}).ok);
  EXPECT_EQ(server_.payload_requests(), 0);
}

TEST_F(UpdaterCommands, ClosingStopsARunningDownload) {
  const Bytes payload = version_payload("0.2.0");
  server_.publish("0.2.0", payload, key_.feed_signature(payload), "/files/stalling");
  const auto rid = check_finds("0.2.0");
  // The download runs on another thread, since the stalling route keeps it busy until closed.
  auto download = std::async(std::launch::async, [&] {
    return call("plugin:updater|download", {{"rid", rid}, {"onEvent", 9}});
  });
  // Wait until the transfer runs, then a second operation on it is refused.
  for (int i = 0; i < 200 && channel(9).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Up to 200 waits of 10 ms for the Started event show the transfer is under way.
  ASSERT_FALSE(channel(9).empty());
  // A second operation on a rid that is busy is refused.
  Reply twice = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", 10}});
  EXPECT_EQ(twice.value, "Dieses Update wird bereits geladen oder installiert");

  auto closed_at = std::chrono::steady_clock::now();
  // Closing must abort the transfer within 3 s, well inside the 5 s stall limit, and the reply
  // must report the abort.
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", rid}}).ok);
  ASSERT_EQ(download.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "download did not stop";
  Reply r = download.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Download des Updates fehlgeschlagen: Abgebrochen");
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, std::chrono::seconds(2));
  // An aborted download leaves the tree at 0.1.5.
  EXPECT_EQ(current(), "versions/0.1.5");
}

}  // namespace
}  // namespace tavrin::updater
