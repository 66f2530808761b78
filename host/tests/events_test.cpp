/*
 * Tests EventHub's two kinds of subscriber: host callbacks added with listen, and the page,
 * reached through one sink and only for names it subscribed to with page_listen. emit returns the
 * sink's value, or zero when no page listener matched; emit_json passes raw text to the page and
 * parsed JSON to host callbacks. Throwing callbacks and sinks are contained, and callbacks may
 * call back into the hub while several threads emit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/events.hpp"

namespace tavrin {
namespace {

TEST(EventHub, DeliversToEveryListenerOfTheNameOnly) {
  EventHub hub;
  std::vector<std::string> seen;
  hub.listen("dial-request", [&](const Json& p) { seen.push_back("a:" + p.dump()); });
  // listen returns an id that unlisten takes; only b's id is kept because a stays subscribed.
  auto b = hub.listen("dial-request", [&](const Json& p) { seen.push_back("b:" + p.dump()); });
  hub.listen("headset-hook", [&](const Json&) { seen.push_back("wrong"); });

  hub.emit("dial-request", {{"number", "030123"}});
  hub.unlisten(b);
  hub.emit("dial-request", {{"number", "040"}});
  // Within a name, delivery follows registration order, and the other name's listener never runs.
  EXPECT_EQ(seen, (std::vector<std::string>{R"(a:{"number":"030123"})", R"(b:{"number":"030123"})", R"(a:{"number":"040"})"}));
}

TEST(EventHub, PageGetsOnlyEventsItListensTo) {
  EventHub hub;
  std::vector<std::string> page;
  hub.set_page_sink([&](const std::string& name, const std::string& payload) {
    page.push_back(name + "=" + payload);
    return page.size();
  });

  EXPECT_EQ(hub.emit("camera-frame", {{"stream_id", "s1"}}), 0u);  // nobody listens: dropped
  auto id = hub.page_listen("camera-frame");
  EXPECT_EQ(hub.emit("camera-frame", {{"stream_id", "s1"}}), 1u);  // the sink's sequence number
  // After page_unlisten the s2 frame is dropped, so only s1 reaches the sink.
  hub.page_unlisten(id);
  hub.emit("camera-frame", {{"stream_id", "s2"}});
  hub.page_listen("headset-mute");
  // clear_page_listeners drops every page subscription at once, so the headset-mute emit reaches
  // no sink.
  hub.clear_page_listeners();  // page reloaded
  hub.emit("headset-mute", Json::object());
  EXPECT_EQ(page, std::vector<std::string>{R"(camera-frame={"stream_id":"s1"})"});
}

TEST(EventHub, JsonTextGoesToThePageAsItIsAndToHostListenersParsed) {
  EventHub hub;
  std::vector<std::string> page, host;
  hub.set_page_sink([&](const std::string& name, const std::string& payload) {
    page.push_back(name + "=" + payload);
    return page.size();
  });
  EXPECT_EQ(hub.emit_json("camera-frame", R"({"stream_id":"s1"})"), 0u);  // nobody listens
  hub.page_listen("camera-frame");
  hub.listen("camera-frame", [&](const Json& p) { host.push_back(p.value("stream_id", "?")); });
  // The returned 1 is the sink's count; the page receives the text verbatim, its original spacing
  // included.
  EXPECT_EQ(hub.emit_json("camera-frame", R"({"stream_id":"s2", "data_url":"data:,"})"), 1u);
  // Text that does not parse still reaches the page's sink unchanged; host listeners are spared it.
  hub.emit_json("camera-frame", "{broken");
  EXPECT_EQ(page, (std::vector<std::string>{R"(camera-frame={"stream_id":"s2", "data_url":"data:,"})", "camera-frame={broken"}));
  EXPECT_EQ(host, std::vector<std::string>{"s2"});
}

TEST(EventHub, FailingListenerDoesNotStopTheOthersOrTheEmitter) {
  EventHub hub;
  int after = 0;
  hub.listen("x", [](const Json&) { throw std::runtime_error("listener broke"); });
  hub.listen("x", [&](const Json&) { ++after; });
  hub.page_listen("x");
  hub.set_page_sink([](const std::string&, const std::string&) -> std::uint64_t { throw std::runtime_error("page gone"); });
  // Neither a throwing host listener nor a throwing sink escapes emit, and the second listener
  // still runs.
  EXPECT_NO_THROW(hub.emit("x", nullptr));
  EXPECT_EQ(after, 1);
}

TEST(EventHub, ListenerMayUseTheHubAndEmittersMayRace) {
  EventHub hub;
  std::atomic<int> count{0};
  // Four threads of 250 emits give 1000 calls; the nested listen means callbacks must be invoked
  // without the hub's lock held.
  hub.listen("ping", [&](const Json&) {
    ++count;
    hub.listen("later", [](const Json&) {});  // would deadlock if called under the lock
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) hub.emit("ping", i);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.load(), 1000);
}

}  // namespace
}  // namespace tavrin
