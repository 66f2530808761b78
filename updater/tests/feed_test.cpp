/*
 * Checks that parse_feed reads the entry of one platform from a JSON update feed and names
 * precisely what is missing or wrong. Each case starts from the same good feed and spoils a single
 * part of it, then compares the full error text.
 */
#include <gtest/gtest.h>

#include "updater/feed.hpp"

namespace tavrin::updater {
namespace {

using Json = nlohmann::json;

// Holds a top-level version, notes and pub_date, and under "platforms" a url and a signature for
// each platform key.
Json good_feed() {
  return {{"version", "0.2.0"},
          {"notes", "Neue Anrufliste"},
          {"pub_date", "2026-10-01T08:00:00Z"},
          {"platforms",
           {{"linux-x86_64", {{"url", "https://dl.orvo.test/0.2.0/linux.tar.gz"}, {"signature", "c2ln"}}},
            {"windows-x86_64", {{"url", "https://dl.orvo.test/0.2.0/setup.exe"}, {"signature", "d2lu"}}}}}};
}

TEST(Feed, ReadsTheEntryOfThePlatform) {
  auto r = parse_feed(good_feed().dump(), "windows-x86_64");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().version_text, "0.2.0");
  EXPECT_EQ(r.value().url, "https://dl.orvo.test/0.2.0/setup.exe");
  EXPECT_EQ(r.value().signature, "d2lu");
  EXPECT_EQ(r.value().notes, "Neue Anrufliste");
  EXPECT_EQ(r.value().pub_date, "2026-10-01T08:00:00Z");
  // raw keeps the whole parsed document, not only the entry of the platform asked for.
  EXPECT_EQ(r.value().raw, good_feed());

  Json bare = good_feed();
  bare.erase("notes");
  // A missing "notes" and a null "pub_date" both give empty optionals rather than errors.
  bare["pub_date"] = nullptr;
  auto b = parse_feed(bare.dump(), "linux-x86_64");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_FALSE(b.value().notes.has_value());
  EXPECT_FALSE(b.value().pub_date.has_value());
}

// The expected key follows the platform of the build that runs the test.
TEST(Feed, PlatformKeyOfThisBuild) {
#if defined(_WIN32)
  EXPECT_EQ(platform_key(), "windows-x86_64");
#else
  EXPECT_EQ(platform_key(), "linux-x86_64");
#endif
}

TEST(Feed, NamesWhatIsMissingOrWrong) {
  struct Case {
    const char* label;
    std::function<void(Json&)> spoil;
    std::string text;  // expected error text
  };
  // Errors about the entry add this suffix, which names the platform that was asked for.
  const std::string p = " für die Plattform linux-x86_64";
  // A missing url, an empty url and a url that is not text share one message. A file: address
  // fails a separate check, because only http and https are accepted.
  const std::vector<Case> cases = {
      {"no platform", [](Json& f) { f["platforms"].erase("linux-x86_64"); }, "Update-Feed: keine Angaben" + p},
      {"platform not an object", [](Json& f) { f["platforms"]["linux-x86_64"] = "x"; }, "Update-Feed: keine Angaben" + p},
      {"no url", [](Json& f) { f["platforms"]["linux-x86_64"].erase("url"); }, "Update-Feed: \"url\" fehlt" + p},
      {"empty url", [](Json& f) { f["platforms"]["linux-x86_64"]["url"] = ""; }, "Update-Feed: \"url\" fehlt" + p},
      {"url not text", [](Json& f) { f["platforms"]["linux-x86_64"]["url"] = 7; }, "Update-Feed: \"url\" fehlt" + p},
      {"file url", [](Json& f) { f["platforms"]["linux-x86_64"]["url"] = "file:///etc/passwd"; },
       "Update-Feed: \"url\"" + p + " ist keine http- oder https-Adresse"},
      {"no signature", [](Json& f) { f["platforms"]["linux-x86_64"].erase("signature"); },
       "Update-Feed: \"signature\" fehlt" + p},
      {"no platforms", [](Json& f) { f.erase("platforms"); }, "Update-Feed: \"platforms\" fehlt"},
      {"no version", [](Json& f) { f.erase("version"); }, "Update-Feed: \"version\" fehlt oder ist kein Text"},
      {"version a number", [](Json& f) { f["version"] = 2; }, "Update-Feed: \"version\" fehlt oder ist kein Text"},
      {"bad version", [](Json& f) { f["version"] = "zwei"; }, "Update-Feed: Version \"zwei\" ist ungültig"},
      {"notes not text", [](Json& f) { f["notes"] = Json::array(); }, "Update-Feed: \"notes\" ist kein Text"},
  };
  // SCOPED_TRACE adds the label to each failure, and the fresh copy keeps the cases independent of
  // each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json f = good_feed();
    c.spoil(f);
    auto r = parse_feed(f.dump(), "linux-x86_64");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
  }
  // Text that is not JSON and JSON that is not an object each get a message of their own.
  EXPECT_EQ(parse_feed("{\"version\": ", "linux-x86_64").error(), "Update-Feed ist kein gültiges JSON");
  EXPECT_EQ(parse_feed("[1]", "linux-x86_64").error(), "Update-Feed ist kein JSON-Objekt");
}

}  // namespace
}  // namespace tavrin::updater
