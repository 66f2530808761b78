// The hidapi backend against the machine's real library. No headset is
// assumed to be attached; what can be checked is start-up, listing and the
// error text of a failed open.
#include <gtest/gtest.h>

#include "headset/hid.hpp"

namespace tavrin::headset {
namespace {

TEST(HidapiBackend, StartsListsAndExplainsAFailedOpen) {
  auto hid = make_hidapi_library();
  ASSERT_TRUE(hid->init());
  ASSERT_TRUE(hid->init());  // a second start is harmless
  EXPECT_TRUE(hid->enumerate().has_value());
  EXPECT_EQ(hid->open("/dev/tavrin-no-such-hidraw"), nullptr);
  auto error = hid->error();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("tavrin-no-such-hidraw"), std::string::npos) << *error;
}

}  // namespace
}  // namespace tavrin::headset
