/*
 * Runs fetch_snapshot against a local CameraServer, covering the media type taken from
 * Content-Type, redirect following, the five-million-byte cut, error texts and the four-second
 * total timeout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "camera/base64.hpp"
#include "camera/snapshot.hpp"
#include "support.hpp"

namespace tavrin::camera {
namespace {

using namespace test;

class Snapshot : public ::testing::Test {
 protected:
  CameraServer server;
};

// The media type keeps its letter case and is cut at the first ';'; an empty body gives an empty
// payload.
TEST_F(Snapshot, MediaTypeComesFromContentTypeUpToTheFirstSemicolon) {
  server.Get("/jpeg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("foob", "image/jpeg; charset=binary; q=1");
  });
  server.Get("/odd-case", [](const httplib::Request&, httplib::Response& res) { res.set_content("fo", "Image/JPEG"); });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "image/png"); });
  server.Get("/untyped", [](const httplib::Request&, httplib::Response& res) {
    res.body = "foobar";
    // With the header removed the response has no Content-Type, so text/plain is expected.
    res.headers.erase("Content-Type");
  });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/jpeg", "data:image/jpeg;base64,Zm9vYg=="},
      {"/odd-case", "data:Image/JPEG;base64,Zm8="},
      {"/empty", "data:image/png;base64,"},
      {"/untyped", "data:text/plain;base64,Zm9vYmFy"},
  };
  for (const auto& [path, expected] : cases) {
    Result<std::string> r = fetch_snapshot(server.url(path));
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    EXPECT_EQ(r.value(), expected) << path;
  }
}

TEST_F(Snapshot, FollowsUpToFiveRedirects) {
  // /hop/n redirects to /hop/n-1 until /hop/0 serves the picture, so /hop/5 needs five redirects
  // and /hop/6 six, which must fail.
  server.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("foo", "image/jpeg");
    } else {
      res.set_redirect(server.url("/hop/" + std::to_string(n - 1)));
    }
  });
  Result<std::string> five = fetch_snapshot(server.url("/hop/5"));
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five.value(), "data:image/jpeg;base64,Zm9v");
  EXPECT_FALSE(fetch_snapshot(server.url("/hop/6")).ok());
}

TEST_F(Snapshot, LongBodyIsCutAtFiveMillionBytes) {
  std::string body(6'000'000, '\0');
  // i * 7 / 3 spreads the bytes over all values, and the result must equal data_url of the first
  // 5,000,000 bytes, with no error.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 / 3);
  server.Get("/big", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "image/jpeg"); });
  Result<std::string> r = fetch_snapshot(server.url("/big"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), data_url("image/jpeg", std::string_view(body).substr(0, 5'000'000)));
}

TEST_F(Snapshot, FailuresCarryTheClientsText) {
  server.Get("/locked", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("<html>login</html>", "text/html");
  });
  server.Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {server.url("/locked"), "401"},
      {server.url("/gone"), "404"},
      {"http://127.0.0.1:1/", "onnect"},
      {"HTTP://127.0.0.1/", "nur http(s)-URLs erlaubt"},
      {"file:///etc/hostname", "nur http(s)-URLs erlaubt"},
  };
  for (const auto& [url, fragment] : cases) {
    Result<std::string> r = fetch_snapshot(url);
    // The failure message reads r.value() only when the assertion fails, that is when r holds a
    // value.
    ASSERT_FALSE(r.ok()) << url << " gave " << r.value().substr(0, 80);
    EXPECT_THAT(r.error(), ::testing::HasSubstr(fragment)) << url;
  }
}

TEST_F(Snapshot, CameraSlowerThanFourSecondsFailsEvenWhileSending) {
  server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
    // Each call writes four bytes and then holds about a second, so the read is never idle for
    // long and the expected failure comes from the total timeout.
    res.set_content_provider(1000, "image/jpeg", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (!sink.write("\xFF\xD8\xFF\xE0", 4)) return false;
      // A little more every second: started sending, never finishing within 4 s.
      return offset < 20 && !server.hold(std::chrono::milliseconds(1000));
    });
  });
  const auto t0 = std::chrono::steady_clock::now();
  Result<std::string> r = fetch_snapshot(server.url("/slow"));
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), ::testing::HasSubstr("imed out"));
  // These bounds bracket the 4000 ms default timeout.
  EXPECT_GE(took, std::chrono::milliseconds(3900));
  EXPECT_LT(took, std::chrono::milliseconds(4900));
}

}  // namespace
}  // namespace tavrin::camera
