#include <gtest/gtest.h>

#include "updater/version.hpp"

namespace tavrin::updater {
namespace {

int cmp(const char* a, const char* b) {
  auto x = parse_version(a);
  auto y = parse_version(b);
  EXPECT_TRUE(x && y) << a << " / " << b;
  return x && y ? compare(*x, *y) : 0;
}

TEST(Version, OrdersLikeSemanticVersioning) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  // Each pair in ascending order; the comparison must hold both ways.
  const Case cases[] = {
      {"0.1.5", "0.1.6"},
      {"0.1.9", "0.1.10"},  // numbers, not text
      {"0.9.9", "0.10.0"},
      {"0.1.5", "1.0.0"},
      {"1.0.0-rc.1", "1.0.0"},  // a pre-release comes before its release
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric before alphanumeric
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0-rc.2"},
      {"0.1.5", "v0.1.6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
    EXPECT_LT(cmp(c.lower, c.higher), 0);
    EXPECT_GT(cmp(c.higher, c.lower), 0);
  }
  EXPECT_EQ(cmp("0.2.0", "v0.2.0"), 0);
  EXPECT_EQ(cmp("0.2.0+build.7", "0.2.0+other"), 0);  // build metadata does not order
}

TEST(Version, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3-01",
                           "1.2.3+", "-1.2.3", "1.2.3 ", "../../etc", "1.2.3-a/b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(text).has_value()) << '"' << text << '"';
  }
}

TEST(Version, WritesTheFolderName) {
  EXPECT_EQ(to_string(*parse_version("v1.2.3-rc.1+abc")), "1.2.3-rc.1");
}

}  // namespace
}  // namespace tavrin::updater
