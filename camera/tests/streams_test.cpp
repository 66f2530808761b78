/*
 * Tests the camera relay end to end. CameraStreams is started against a loopback CameraServer that
 * serves multipart streams, and every debug stage and frame it emits is recorded by a FakePage
 * that the assertions read back. The Relay fixture's run() waits for both a terminal stage and the
 * relay thread count to reach zero, so each check sees a finished relay. Other tests cover
 * stopping, stream ids, refused schemes, back-pressure from unacknowledged frames, destruction of
 * CameraStreams, and the page commands installed on a Dispatcher. One test also checks that
 * frame_payload_json matches the JSON library's own output.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "camera/base64.hpp"
#include "camera/camera_commands.hpp"
#include "camera/http_stream.hpp"
#include "camera/streams.hpp"
#include "core/logging.hpp"
#include "support.hpp"

namespace tavrin::camera {
namespace {

using namespace test;

// The frame event written by hand must be what the JSON writer makes of the
// same fields, whatever a camera puts into its content type.
TEST(FramePayload, SameAsTheJsonWriters) {
  // The length of 9 is given explicitly so that the embedded zero byte stays in the string instead
  // of ending it.
  const std::string picture("\xff\xd8\x00\x01\x02\xff\xd9\x7f\x80", 9);
  // The cases cover quotes and backslashes that need escaping, raw control characters, byte
  // sequences that are not UTF-8, and an empty id and type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1734400000000-1", "image/jpeg"},
      {"id \"with\" quotes", "image/jpeg; q=\"x\\y\""},
      {"tab\tand\nline", std::string("image/\x01\x1f", 8)},
      {"bad utf-8 \xc3\x28", "image/\xff\xfejpeg"},
      {"", ""},
  };
  for (const auto& [id, type] : cases) {
    Json expected = Json::object();
    expected["stream_id"] = id;
    expected["data_url"] = data_url(type, picture);
    const std::string text = frame_payload_json(id, type, picture);
    // Parsing with exceptions off turns malformed output into a discarded value, which the next
    // line reports together with the raw text.
    Json got = Json::parse(text, nullptr, false);
    ASSERT_FALSE(got.is_discarded()) << text;
    // Bytes that are not UTF-8 come out replaced in both.
    EXPECT_EQ(got, Json::parse(expected.dump(-1, ' ', false, Json::error_handler_t::replace))) << text;
  }
}
using ::testing::ElementsAre;

// The boundary "cam" must match the boundary that part("cam", ...) writes into every test part.
const std::string kType = "multipart/x-mixed-replace; boundary=cam";

// A loopback port nobody listens on.
int closed_port() {
  // Binding to port 0 lets the kernel pick a free loopback port. getsockname reads that port back,
  // and closing the socket leaves nothing listening on it, so a connect to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// These are the four stages after which a relay emits nothing more. run() waits on this check.
bool ended(const std::vector<Event>& events, const std::string& id) {
  for (const auto& e : events) {
    if (e.name != events::kCameraDebug || e.payload["stream_id"] != id) continue;
    const std::string s = e.payload["stage"];
    if (s == "connect_err" || s == "no_boundary" || s == "stream_end_ok" || s == "stream_end_err") return true;
  }
  return false;
}

// Counts only frame events whose stream_id matches, because several relays may share one page.
std::size_t frames_in(const std::vector<Event>& events, const std::string& id) {
  return std::count_if(events.begin(), events.end(),
                       [&](const Event& e) { return e.name == events::kCameraFrame && e.payload["stream_id"] == id; });
}

// Polls every 5 ms until done() returns true. It returns false once the deadline passes, so the
// default 5 s allows about a thousand polls.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Relay : public ::testing::Test {
 protected:
  // Starts a relay and waits for its last stage and its thread's end.
  std::string run(const std::string& url) {
    Result<std::string> id = streams.start(url);
    EXPECT_TRUE(id.ok()) << id.error();
    EXPECT_TRUE(page.wait_for([&](const auto& all) { return ended(all, id.value()); })) << url;
    // The terminal stage is emitted from the relay thread before that thread finishes. Waiting for
    // running() to reach zero as well keeps later tests from seeing a relay that is still winding
    // down.
    EXPECT_TRUE(eventually([&] { return streams.running() == 0; }));
    return id.value();
  }

  // Parts are numbered from 1 to count so that frame i can be matched against picture(i). The
  // closing delimiter then ends the stream cleanly.
  void serve_pictures(const std::string& path, std::size_t count, const std::string& type = kType) {
    std::vector<std::string> chunks;
    for (std::size_t i = 1; i <= count; ++i) chunks.push_back(part("cam", picture(i)));
    chunks.push_back("--cam--\r\n");
    server.stream(path, type, chunks);
  }

  CameraServer server;
  FakePage page;
  // Members are destroyed in reverse order. streams is therefore destroyed before page and server,
  // so any relay still running stops while both of them still exist.
  CameraStreams streams{page};
};

TEST_F(Relay, StreamFromConnectToClosingDelimiter) {
  const std::string preamble(100, 'P');
  // The boundary parameter is quoted and has no space after the semicolon. This checks that the
  // relay still extracts "cam" from it.
  server.stream("/mjpeg", "multipart/x-mixed-replace;boundary=\"cam\"",
                {preamble + "\r\n", part("cam", picture(1)), part("cam", picture(2), "IMAGE/PNG"),
                 part("cam", picture(3)) + "--cam--\r\n"});
  const std::string id = run(server.url("/mjpeg"));

  EXPECT_THAT(page.stages(id), ElementsAre("connect_start", "connect_ok", "boundary", "first_line", "frame",
                                           "first_frame", "frame", "frame", "stream_end_ok"));
  EXPECT_EQ(*page.stage(id, "connect_start"), (Json{{"url", server.url("/mjpeg")}}));
  EXPECT_EQ(*page.stage(id, "connect_ok"),
            (Json{{"content_type", "multipart/x-mixed-replace;boundary=\"cam\""}, {"status", 200}}));
  EXPECT_EQ(*page.stage(id, "boundary"), (Json{{"boundary", "cam"}}));
  // The 102 bytes are the 100 preamble bytes plus the CRLF. The reported line itself is cut to 80
  // characters.
  EXPECT_EQ(*page.stage(id, "first_line"), (Json{{"bytes", 102}, {"line", std::string(80, 'P')}}));
  // The 64 bytes match the default size of picture().
  EXPECT_EQ(*page.stage(id, "first_frame"), (Json{{"content_type", "image/jpeg"}, {"bytes", 64}}));
  EXPECT_EQ(*page.stage(id, "stream_end_ok"), Json::object());

  const auto frames = page.of(id, events::kCameraFrame);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, (Json{{"stream_id", id}, {"data_url", data_url("image/jpeg", picture(1))}}));
  // The part was sent as "IMAGE/PNG" and comes out lower-cased in the data URL.
  EXPECT_EQ(frames[1].payload["data_url"], data_url("image/png", picture(2)));
  EXPECT_EQ(frames[2].payload["data_url"], data_url("image/jpeg", picture(3)));
}

TEST_F(Relay, StagesOfEveryEnding) {
  serve_pictures("/ok", 1);
  server.Get("/no-boundary", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "image/jpeg"); });
  server.Get("/capital-boundary", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("--cam\r\n", "multipart/x-mixed-replace; Boundary=cam");
  });
  server.Get("/locked", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("nope", "text/plain");
  });
  // /hop/n redirects to /hop/n-1, and /hop/0 redirects to /ok, so /hop/n costs n+1 redirects.
  server.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    res.set_redirect(n == 0 ? server.url("/ok") : server.url("/hop/" + std::to_string(n - 1)));
  });
  server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
  server.stream("/empty", kType, {});
  // The second part declares 64 bytes, but only the 9 bytes of "only part" arrive before the
  // stream ends.
  server.stream("/cut", kType, {part("cam", picture(1)), "--cam\r\nContent-Length: 64\r\n\r\nonly part"});
  // This part has a content type but no Content-Length, so the relay cannot know where its body
  // ends.
  server.stream("/no-length", kType, {"--cam\r\nContent-Type: image/jpeg\r\n\r\nabc"});

  const std::string full[] = {"connect_start", "connect_ok", "boundary", "first_line", "frame", "first_frame",
                              "stream_end_ok"};
  const std::vector<std::string> ok(std::begin(full), std::end(full));
  struct Case {
    std::string url;
    std::vector<std::string> stages;
    std::string last_info;  // a fragment of the last stage's info
  };
  // /hop/4 makes five redirects and succeeds, while /hop/5 makes six and fails. The closed port
  // fails at connect. The capital "Boundary" parameter is not recognised.
  const std::vector<Case> cases = {
      {server.url("/ok"), ok, "{}"},
      {server.url("/hop/4"), ok, "{}"},  // five redirects
      {server.url("/hop/5"), {"connect_start", "connect_err"}, "edirect"},
      {server.url("/to-ftp"), {"connect_start", "connect_err"}, "ftp"},
      {server.url("/locked"), {"connect_start", "connect_err"}, "401"},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/", {"connect_start", "connect_err"}, "onnect"},
      {server.url("/no-boundary"), {"connect_start", "connect_ok", "no_boundary"}, R"({"content_type":"image/jpeg"})"},
      {server.url("/capital-boundary"), {"connect_start", "connect_ok", "no_boundary"}, "Boundary=cam"},
      {server.url("/empty"), {"connect_start", "connect_ok", "boundary", "first_line", "stream_end_ok"}, "{}"},
      {server.url("/cut"),
       {"connect_start", "connect_ok", "boundary", "first_line", "frame", "first_frame", "stream_end_err"},
       R"({"err":"failed to fill whole buffer"})"},
      {server.url("/no-length"), {"connect_start", "connect_ok", "boundary", "first_line", "stream_end_err"},
       R"({"err":"kein Content-Length in Multipart-Part"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string id = run(c.url);
    EXPECT_EQ(page.stages(id), c.stages);
    const auto all = page.of(id);
    ASSERT_FALSE(all.empty());
    // The info object is dumped to JSON text, so a fragment such as "{}" matches an empty info
    // object exactly.
    EXPECT_THAT(all.back().payload["info"].dump(), ::testing::HasSubstr(c.last_info));
  }
  // /empty is run again because the loop does not keep its ids. An empty stream still reports a
  // first_line with zero bytes.
  const std::string empty = run(server.url("/empty"));
  EXPECT_EQ(*page.stage(empty, "first_line"), (Json{{"bytes", 0}, {"line", ""}}));
}

TEST_F(Relay, TwoHundredFiftyFramesArriveInOrderWithTwoLogLines) {
  // The process id in the directory name keeps parallel test processes from sharing a log file.
  const auto dir = std::filesystem::temp_directory_path() / ("camera-log-" + std::to_string(::getpid()));
  ASSERT_TRUE(setup_logging({dir, false}).ok());
  serve_pictures("/long", 250);
  const std::string id = run(server.url("/long"));
  shutdown_logging();

  const auto frames = page.of(id, events::kCameraFrame);
  ASSERT_EQ(frames.size(), 250u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].payload["data_url"], data_url("image/jpeg", picture(i + 1))) << i;
  }
  std::ifstream log(dir / "tavrin.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) {
    if (line.find("[camera-stream") != std::string::npos) lines.push_back(line);
  }
  std::filesystem::remove_all(dir);
  // With 250 frames, only the 100th and 200th frames produce a log line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith("[INFO][app_lib] [camera-stream " + id + "] 100 frames"));
  EXPECT_THAT(lines[1], ::testing::EndsWith("[INFO][app_lib] [camera-stream " + id + "] 200 frames"));
}

// A camera that sends a picture every few milliseconds until the client goes away.
void serve_endless(CameraServer& server, const std::string& path, std::atomic<int>& sent) {
  // Each call writes numbered parts with a 3 ms pause between them. It stops when a write fails
  // because the client is gone, or when hold() reports that the server is closing.
  server.Get(path, [&server, &sent](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(kType, [&server, &sent](std::size_t, httplib::DataSink& sink) {
      for (int i = 1;; ++i) {
        const std::string p = part("cam", picture(i));
        if (!sink.write(p.data(), p.size())) return false;
        ++sent;
        if (server.hold(3ms)) return false;
      }
    });
  });
}

TEST_F(Relay, StopDuringStreamingEndsBeforeTheNextPicture) {
  std::atomic<int> sent{0};
  serve_endless(server, "/live", sent);
  const std::string id = streams.start(server.url("/live")).value();
  // Waiting for five frames makes sure the stop arrives in the middle of a live stream.
  ASSERT_TRUE(page.wait_for([&](const auto& all) { return frames_in(all, id) >= 5; }));

  const std::size_t at_stop = page.frame_count(id);
  streams.stop(id);
  ASSERT_TRUE(page.wait_stage(id, "stream_end_ok"));
  ASSERT_TRUE(eventually([&] { return streams.running() == 0; }));
  // At most the picture that was being read when the stop came.
  EXPECT_LE(page.frame_count(id), at_stop + 1);
  EXPECT_EQ(page.of(id).back().payload["stage"], "stream_end_ok");
  EXPECT_GT(sent.load(), 0);
}

TEST_F(Relay, StopReleasesASilentCamera) {
  std::atomic<bool> asked{false};
  // then_hold keeps the connection open after one part, so that relay stays blocked in a read.
  // /never-answers blocks before any response, so its relay stays blocked in connect.
  server.stream("/silent-after-one", kType, {part("cam", picture(1))}, /*then_hold=*/true);
  server.Get("/never-answers", [&](const httplib::Request&, httplib::Response& res) {
    asked = true;
    server.hold();
    res.set_content("", "text/plain");
  });

  const std::string mid = streams.start(server.url("/silent-after-one")).value();
  const std::string before = streams.start(server.url("/never-answers")).value();
  ASSERT_TRUE(page.wait_stage(mid, "first_frame"));
  ASSERT_TRUE(eventually([&] { return asked.load(); }));
  // The 200 ms wait is expected to time out, which shows the stream is really stalled.
  EXPECT_FALSE(page.wait_stage(mid, "stream_end_ok", 200ms));  // really silent, not ended
  ASSERT_EQ(streams.running(), 2u);

  const auto t0 = std::chrono::steady_clock::now();
  streams.stop(mid);
  streams.stop(before);
  ASSERT_TRUE(eventually([&] { return streams.running() == 0; }, 3s));
  // Released by the stop itself, not by some periodic look at the mark.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_THAT(page.stages(mid), ElementsAre("connect_start", "connect_ok", "boundary", "first_line", "frame",
                                            "first_frame", "stream_end_ok"));
  EXPECT_THAT(page.stages(before), ElementsAre("connect_start", "connect_err"));
  // A stop that arrives before any response reports kStoppedError as a connect error.
  EXPECT_EQ(*page.stage(before, "connect_err"), (Json{{"err", std::string(kStoppedError)}}));
}

TEST_F(Relay, StopIdsThatAreUnknownOrRepeatedDoNothing) {
  server.stream("/a", kType, {part("cam", picture(1))}, true);
  server.stream("/b", kType, {part("cam", picture(1))}, true);
  const std::string a = streams.start(server.url("/a")).value();
  const std::string b = streams.start(server.url("/b")).value();
  ASSERT_TRUE(page.wait_stage(a, "first_frame"));
  ASSERT_TRUE(page.wait_stage(b, "first_frame"));

  // "s0" and the empty id match no relay. b + "0" shares b's prefix, so only an exact id match may
  // stop anything. The second stop(a) repeats an id that is already stopping.
  streams.stop("s0");
  streams.stop("");
  streams.stop(b + "0");
  streams.stop(a);
  streams.stop(a);
  ASSERT_TRUE(page.wait_stage(a, "stream_end_ok"));
  // b must still be running after 300 ms.
  EXPECT_FALSE(page.wait_stage(b, "stream_end_ok", 300ms));
  EXPECT_EQ(streams.running(), 1u);
  streams.stop(b);
  EXPECT_TRUE(page.wait_stage(b, "stream_end_ok"));
}

TEST_F(Relay, IdsAreMillisecondsAndUniqueWithinOneMillisecond) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  const auto ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const long long before = ms();
  std::set<std::string> ids;
  // Thirty starts in a tight loop put several of them in the same millisecond, yet every id must
  // differ.
  for (int i = 0; i < 30; ++i) ids.insert(streams.start(url).value());
  const long long after = ms();
  EXPECT_EQ(ids.size(), 30u);
  for (const auto& id : ids) {
    // An id is "s" followed by a number with no leading zero.
    ASSERT_TRUE(std::regex_match(id, std::regex("s[1-9][0-9]*"))) << id;
    const long long n = std::stoll(id.substr(1));
    EXPECT_GE(n, before);
    // The slack of 30 ms allows each of the 30 ids to be pushed ahead of the clock to stay unique.
    EXPECT_LE(n, after + 30);
  }
}

TEST_F(Relay, SchemeOtherThanLowerCaseHttpIsRefusedWithoutThread) {
  // Upper-case and mixed-case schemes, other schemes, an empty URL, a leading space and a single
  // slash after the scheme are all refused.
  for (const char* url : {"HTTP://127.0.0.1/", "Https://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/passwd", "",
                          " http://127.0.0.1/", "http:/127.0.0.1/"}) {
    Result<std::string> r = streams.start(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error(), "nur http(s)-URLs erlaubt");
  }
  EXPECT_EQ(streams.running(), 0u);
  // No events at all means the refusal happens before connect_start.
  EXPECT_TRUE(page.events().empty());
}

TEST_F(Relay, ReadsNoFurtherWhileThePageHasNotTakenItsFrames) {
  serve_pictures("/burst", 40);
  page.hold_acks();
  const std::string id = streams.start(server.url("/burst")).value();
  // With acks held, the relay stops at four frames. The 300 ms sleep gives it time to read further
  // if it were going to.
  ASSERT_TRUE(page.wait_for([&](const auto& all) { return frames_in(all, id) == 4; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(page.frame_count(id), 4u) << "three frames in flight plus the one just emitted";

  // ack_all releases the hold, so the remaining 36 frames must follow in order.
  page.ack_all();
  ASSERT_TRUE(page.wait_stage(id, "stream_end_ok"));
  const auto frames = page.of(id, events::kCameraFrame);
  ASSERT_EQ(frames.size(), 40u);
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].payload["data_url"], data_url("image/jpeg", picture(i + 1)));
}

// The stop arrives while the relay is blocked waiting for an acknowledgement. It must end within 1
// s without emitting a fifth frame.
TEST_F(Relay, StopIsHonouredWhileWaitingForThePage) {
  serve_pictures("/burst", 40);
  page.hold_acks();
  const std::string id = streams.start(server.url("/burst")).value();
  ASSERT_TRUE(page.wait_for([&](const auto& all) { return frames_in(all, id) == 4; }));
  streams.stop(id);
  ASSERT_TRUE(page.wait_stage(id, "stream_end_ok", 1s));
  EXPECT_TRUE(eventually([&] { return streams.running() == 0; }, 1s));
  EXPECT_EQ(page.frame_count(id), 4u);
}

TEST_F(Relay, NoPageListeningMeansNoWaiting) {
  serve_pictures("/burst", 20);
  // Without listening, emit_event returns 0, and the relay must then skip wait_delivered entirely,
  // even though acks are held.
  page.set_listening(false);
  page.hold_acks();
  const std::string id = run(server.url("/burst"));
  EXPECT_EQ(page.frame_count(id), 20u);
  EXPECT_EQ(page.waits(), 0);
}

// The three relays sit blocked in silent reads. Leaving the scope must stop and join them within 1
// s, each ending with stream_end_ok.
TEST(CameraStreamsLifetime, DestructionStopsAndJoinsRunningRelays) {
  CameraServer server;
  server.stream("/silent", kType, {part("cam", picture(1))}, true);
  FakePage page;
  std::vector<std::string> ids;
  auto t0 = std::chrono::steady_clock::now();
  {
    CameraStreams streams(page);
    for (int i = 0; i < 3; ++i) ids.push_back(streams.start(server.url("/silent")).value());
    for (const auto& id : ids) ASSERT_TRUE(page.wait_stage(id, "first_frame"));
    t0 = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  for (const auto& id : ids) EXPECT_EQ(page.stages(id).back(), "stream_end_ok");
}

TEST(CameraCommands, PageCallsReachTheRelaysAndTheSnapshot) {
  CameraServer server;
  server.stream("/silent", kType, {part("cam", picture(1))}, true);
  server.Get("/still", [](const httplib::Request&, httplib::Response& res) { res.set_content("foob", "image/jpeg"); });
  FakePage page;
  CameraStreams streams(page);
  // The caller's origin is the one that AccessRule allows, so the commands are not refused for
  // access reasons.
  Dispatcher dispatcher(AccessRule({"http://127.0.0.1:1"}));
  install_camera_commands(dispatcher, streams);
  const Caller page_caller{"main", true, "http://127.0.0.1:1"};

  // The start refusal reaches the page as a failed reply carrying the same message.
  Reply refused = dispatcher.dispatch(page_caller, "start_camera_stream", {{"url", "HTTP://127.0.0.1/"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "nur http(s)-URLs erlaubt");

  Reply started = dispatcher.dispatch(page_caller, "start_camera_stream", {{"url", server.url("/silent")}});
  ASSERT_TRUE(started.ok) << started.value;
  const std::string id = started.value.get<std::string>();
  ASSERT_TRUE(page.wait_stage(id, "first_frame"));
  // Stopping the same id twice succeeds both times with a null value.
  for (int i = 0; i < 2; ++i) {
    Reply stopped = dispatcher.dispatch(page_caller, "stop_camera_stream", {{"streamId", id}});
    EXPECT_TRUE(stopped.ok);
    EXPECT_EQ(stopped.value, nullptr);
  }
  EXPECT_TRUE(page.wait_stage(id, "stream_end_ok"));
  // The key must be streamId; stream_id is rejected.
  EXPECT_FALSE(dispatcher.dispatch(page_caller, "stop_camera_stream", {{"stream_id", id}}).ok);

  // The snapshot fetch runs on a worker, whereas starting a stream does not.
  EXPECT_TRUE(dispatcher.runs_on_worker("fetch_snapshot"));
  EXPECT_FALSE(dispatcher.runs_on_worker("start_camera_stream"));
  Reply still = dispatcher.dispatch(page_caller, "fetch_snapshot", {{"url", server.url("/still")}});
  EXPECT_TRUE(still.ok);
  // The body "foob" comes back as a base64 data URL carrying the response's content type.
  EXPECT_EQ(still.value, "data:image/jpeg;base64,Zm9vYg==");
}

}  // namespace
}  // namespace tavrin::camera
