/*
 * Unit tests of the protocol functions, with no thread involved. Selection, display names and
 * decoding are table-driven, and each failure message names its case or byte count. Indicator
 * writes and connection attempts run against FakeHid. Their assertions compare the fake's timeline
 * entries, so both the order of device operations and the result texts are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "headset/protocol.hpp"
#include "headset/testing/fakes.hpp"

namespace tavrin::headset {
namespace {

using testing::FakeHid;
using testing::ReadStep;
using testing::Timeline;

// The aggregate order is path, usage page, usage, product; the default product lets most cases
// ignore names.
HidDeviceInfo dev(std::string path, std::uint16_t page, std::uint16_t usage,
                  std::optional<std::wstring> product = L"Test Headset") {
  return {std::move(path), page, usage, std::move(product)};
}

TEST(Selection, FirstTelephonyHeadsetInEnumerationOrder) {
  struct Case {
    const char* name;
    std::vector<HidDeviceInfo> devices;
    const char* chosen;  // nullptr: no device
  };
  // Only page 0x0B with usage 0x05 is expected to match; the handset and consumer cases show that
  // page and usage must both agree.
  const std::vector<Case> cases = {
      {"nothing attached", {}, nullptr},
      {"keyboard and mouse only", {dev("kbd", 0x01, 0x06), dev("mouse", 0x01, 0x02)}, nullptr},
      {"handset collection is not a headset", {dev("handset", 0x0B, 0x04)}, nullptr},
      {"headset usage on another page", {dev("consumer", 0x0C, 0x05)}, nullptr},
      {"two matching collections: the first", {dev("a", 0x0B, 0x05), dev("b", 0x0B, 0x05)}, "a"},
      {"after other collections of the same device",
       {dev("consumer", 0x0C, 0x01), dev("handset", 0x0B, 0x04), dev("headset", 0x0B, 0x05)},
       "headset"},
  };
  for (const auto& c : cases) {
    const HidDeviceInfo* got = select_headset(c.devices);
    if (c.chosen == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_EQ(got->path, c.chosen) << c.name;
    }
  }
}

TEST(Selection, DisplayName) {
  struct Case {
    std::optional<std::wstring> product;
    std::string name;
  };
  // A lone surrogate cannot be written as a literal, so the single code unit is set by hand; it is
  // no text in either encoding, so the name falls back.
  std::wstring lone_surrogate = L"x";
  lone_surrogate[0] = static_cast<wchar_t>(0xD800);
  // An empty product stays empty, because only a missing or invalid product gives "Headset"; the
  // fourth case includes a character beyond U+FFFF.
  const std::vector<Case> cases = {
      {L"Evolve 40", "Evolve 40"},
      {std::nullopt, "Headset"},
      {L"", ""},
      {L"B\u00fcro-H\u00f6rer \u20ac \U0001F3A7", "B\xc3\xbcro-H\xc3\xb6rer \xe2\x82\xac \xf0\x9f\x8e\xa7"},
      {lone_surrogate, "Headset"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(dev("p", 0x0B, 0x05, c.product)), c.name);
}

TEST(Codec, DecodesExactlyTheBytesOfOneRead) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string expect;  // "timeout", "buttons <bits> m h f", "unrecognised <n>"
  };
  // A full 16-byte read: bytes after the button byte are ignored, and 0x07 sets mute, hook and
  // flash.
  std::vector<std::uint8_t> sixteen(16, 0xEE);
  sixteen[0] = 0x02;
  sixteen[1] = 0x07;
  // Zero bytes mean a time-out, and report ID 0x02 with at least one more byte means buttons;
  // anything else is expected whole as unrecognised, which the check on u.bytes confirms.
  const std::vector<Case> cases = {
      {{}, "timeout"},
      {sixteen, "buttons 07 1 1 1"},
      {{0x02, 0x00}, "buttons 00 0 0 0"},
      {{0x02, 0x01}, "buttons 01 1 0 0"},
      {{0x02, 0x02}, "buttons 02 0 1 0"},
      {{0x02, 0x04}, "buttons 04 0 0 1"},
      {{0x02, 0xF8}, "buttons f8 0 0 0"},  // bits 3 to 7 mean nothing
      {{0x02}, "unrecognised 1"},           // the right ID, but no button byte
      {{0x01, 0x03}, "unrecognised 2"},
      {{0x18, 0x01, 0x00}, "unrecognised 3"},
  };
  for (const auto& c : cases) {
    ReadOutcome got = decode_read(c.bytes);
    std::string text;
    if (std::holds_alternative<TimedOut>(got)) {
      text = "timeout";
    } else if (const auto* b = std::get_if<Buttons>(&got)) {
      char bits[3];
      std::snprintf(bits, sizeof bits, "%02x", b->bits);
      text = std::string("buttons ") + bits + " " + (b->mute ? "1" : "0") + " " + (b->hook ? "1" : "0") + " " +
             (b->flash ? "1" : "0");
    } else {
      const auto& u = std::get<Unrecognised>(got);
      EXPECT_EQ(u.bytes, c.bytes);
      text = "unrecognised " + std::to_string(u.bytes.size());
    }
    EXPECT_EQ(text, c.expect) << "read of " << c.bytes.size() << " bytes";
  }
}

// Writes go through the fake, which records them in order.
class IndicatorWrites : public ::testing::Test {
 protected:
  // The device shares the fake's state, so fail_writes called in a test after SetUp still reaches
  // it.
  void SetUp() override { device_ = hid_.open("/dev/hidraw7"); }
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (auto& e : timeline_.entries()) {
      if (e.rfind("hid write", 0) == 0) out.push_back(e);
    }
    return out;
  }
  Timeline timeline_;
  FakeHid hid_{&timeline_};
  std::unique_ptr<HidDevice> device_;
};

TEST_F(IndicatorWrites, PairForEachCallStateRingFirst) {
  // The three states are written in turn to one device; each writes both reports, whatever was
  // written before.
  for (std::uint8_t state : {0, 1, 2}) ASSERT_TRUE(write_indicators(*device_, state).ok()) << int(state);
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          "hid write /dev/hidraw7 18 00", "hid write /dev/hidraw7 17 00",  // idle
                          "hid write /dev/hidraw7 18 01", "hid write /dev/hidraw7 17 00",  // ring
                          "hid write /dev/hidraw7 18 00", "hid write /dev/hidraw7 17 01",  // off hook
                      }));
}

TEST_F(IndicatorWrites, RejectedRingWriteLeavesOffHookUnwritten) {
  // Only report 0x18 is scripted to fail, so write_indicators stops before 0x17 and puts the
  // report's name in front of the hidapi text.
  hid_.fail_writes("/dev/hidraw7", 0x18, "Broken pipe");
  auto r = write_indicators(*device_, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "LED-Write ring: hidapi error: Broken pipe");
  EXPECT_EQ(writes(), std::vector<std::string>{"hid write /dev/hidraw7 18 01 failed"});
}

TEST_F(IndicatorWrites, RejectedOffHookWriteAndMissingMessage) {
  // A failure with no library message gives the fixed text in parentheses, after the same prefix.
  hid_.fail_writes("/dev/hidraw7", 0x17, std::nullopt);
  auto r = write_indicators(*device_, 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "LED-Write offhook: hidapi error: (could not get error message)");
  EXPECT_EQ(writes(), (std::vector<std::string>{"hid write /dev/hidraw7 18 00", "hid write /dev/hidraw7 17 01 failed"}));
}

class Connecting : public ::testing::Test {
 protected:
  Timeline timeline_;
  FakeHid hid_{&timeline_};
  Connector connector_{hid_};
};

TEST_F(Connecting, ResultTextsOfFailedAttempts) {
  // One failed init; the second attempt starts the library again and succeeds, and no later
  // attempt calls init.
  hid_.fail_init(1, "udev gone");
  auto r = connector_.connect();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to initialize hidapi");

  // The next enumerate fails once, and its library text follows "hidapi error: ".
  hid_.fail_next_enumeration("Couldn't create udev context");
  r = connector_.connect();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "hidapi error: Couldn't create udev context");

  // A keyboard and a handset collection are listed, but neither one is a headset.
  hid_.set_devices({dev("/dev/hidraw0", 0x01, 0x06), dev("/dev/hidraw1", 0x0B, 0x04)});
  r = connector_.connect();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "kein Telefonie-HID gefunden");

  hid_.set_devices({dev("/dev/hidraw2", 0x0B, 0x05)});
  hid_.fail_open("/dev/hidraw2", "Permission denied");
  r = connector_.connect();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "hidapi error: Permission denied");

  // The library is started until that has once succeeded, and never again;
  // the devices are listed afresh on every attempt.
  EXPECT_EQ(timeline_.entries(), (std::vector<std::string>{
                                     "hid init failed",
                                     "hid init",
                                     "hid enumerate failed",
                                     "hid enumerate",
                                     "hid enumerate",
                                     "hid open /dev/hidraw2 failed",
                                 }));
}

TEST_F(Connecting, OpensOnlyTheFirstOfTwoHeadsets) {
  // The first headset has no product, so its name is the fallback; the second headset is never
  // opened.
  hid_.set_devices({dev("/dev/hidraw3", 0x0B, 0x05, std::nullopt), dev("/dev/hidraw4", 0x0B, 0x05, L"Second")});
  auto r = connector_.connect();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().name, "Headset");
  EXPECT_EQ(timeline_.entries(), (std::vector<std::string>{"hid init", "hid enumerate", "hid open /dev/hidraw3"}));
}

}  // namespace
}  // namespace tavrin::headset
