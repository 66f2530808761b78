#pragma once
// The wire side of the telephony headset: which HID collection is the headset,
// what its button report means, the two indicator reports, and the texts a
// connection attempt ends with. The layout is fixed; the report descriptor is
// not parsed, so a device with other report numbers still connects and its
// reports then show up as unrecognised.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "hid.hpp"

namespace tavrin::headset {

inline constexpr std::uint16_t kTelephonyUsagePage = 0x000B;
inline constexpr std::uint16_t kHeadsetUsage = 0x0005;

inline constexpr std::size_t kReadBufferSize = 16;
inline constexpr int kReadTimeoutMs = 250;
inline constexpr std::uint8_t kButtonReportId = 0x02;
// The usage numbers of Ring and Off-Hook on the LED page double as report IDs.
inline constexpr std::uint8_t kRingReportId = 0x18;
inline constexpr std::uint8_t kOffHookReportId = 0x17;

// Call state as the page reports it; the cell holds these values.
inline constexpr std::uint8_t kStateIdle = 0;
inline constexpr std::uint8_t kStateRing = 1;
inline constexpr std::uint8_t kStateOffHook = 2;

inline constexpr std::string_view kNoDeviceText = "kein Telefonie-HID gefunden";
inline constexpr std::string_view kInitFailedText = "Failed to initialize hidapi";
inline constexpr std::string_view kFallbackName = "Headset";

// First Telephony/Headset collection in enumeration order; nullptr when none.
const HidDeviceInfo* select_headset(std::span<const HidDeviceInfo> devices);

// The product string, "Headset" when there is none or it is not valid text.
std::string display_name(const HidDeviceInfo& device);

// UTF-8 of a wide string (UTF-32 or UTF-16, whichever wchar_t holds); nullopt
// for code units that are no text (lone surrogates, beyond U+10FFFF).
std::optional<std::string> utf8_from_wide(std::wstring_view text);

// "hidapi error: <message>", with a stand-in when the library has none.
std::string hid_error_text(const std::optional<std::string>& message);

struct TimedOut {};
struct Buttons {
  std::uint8_t bits = 0;  // byte 1 as read
  bool mute = false;
  bool hook = false;  // true: off hook
  bool flash = false;
};
struct Unrecognised {
  std::vector<std::uint8_t> bytes;
};
using ReadOutcome = std::variant<TimedOut, Buttons, Unrecognised>;

// `bytes`: exactly what one read returned.
ReadOutcome decode_read(std::span<const std::uint8_t> bytes);

struct Indicators {
  std::uint8_t ring = 0;
  std::uint8_t off_hook = 0;
};
Indicators indicators_for(std::uint8_t call_state);

// Ring report, then off-hook report; a failed ring write leaves the off-hook
// report unwritten. The error is the connection's result text.
Result<void> write_indicators(HidDevice& device, std::uint8_t call_state);

struct Connection {
  std::unique_ptr<HidDevice> device;
  std::string name;
};

// One connection attempt after another: the library is started until that has
// once succeeded, the devices are enumerated afresh every time.
class Connector {
 public:
  explicit Connector(HidLibrary& hid) : hid_(hid) {}
  Result<Connection> connect();

 private:
  HidLibrary& hid_;
  bool initialized_ = false;
};

}  // namespace tavrin::headset
