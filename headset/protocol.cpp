/*
 * Maps hidapi-style results onto the headset. The code picks the telephony headset interface,
 * converts wide product names to UTF-8, builds error text, decodes input reports into button
 * states and writes the two indicator reports for a call state. Connector::connect ties these
 * together: it initialises the library once, then enumerates, selects, names and opens the device,
 * failing with a message at the first step that fails.
 */
#include "protocol.hpp"

#include <type_traits>

namespace tavrin::headset {

// Returns the first interface whose usage page and usage both match. The pointer points into the
// span, so it is valid only while the caller's vector lives.
const HidDeviceInfo* select_headset(std::span<const HidDeviceInfo> devices) {
  for (const HidDeviceInfo& d : devices) {
    if (d.usage_page == kTelephonyUsagePage && d.usage == kHeadsetUsage) return &d;
  }
  return nullptr;
}

std::optional<std::string> utf8_from_wide(std::wstring_view text) {
  using Unit = std::make_unsigned_t<wchar_t>;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<Unit>(text[i]);
    // With a 16-bit wchar_t the text is UTF-16. A high surrogate must be followed by a low one,
    // and a lone low surrogate fails the whole conversion.
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (i + 1 >= text.size()) return std::nullopt;
        char32_t low = static_cast<Unit>(text[i + 1]);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return std::nullopt;
      }
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return std::nullopt;
    }
    // Encodes the code point in one to four bytes. For example, 0xE9 becomes 0xC3 0xA9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Falls back to kFallbackName when the product string is absent or cannot be converted.
std::string display_name(const HidDeviceInfo& device) {
  if (device.product) {
    if (auto text = utf8_from_wide(*device.product)) return *text;
  }
  return std::string(kFallbackName);
}

std::string hid_error_text(const std::optional<std::string>& message) {
  // An empty message says as little as none.
  if (!message || message->empty()) return "hidapi error: (could not get error message)";
  return "hidapi error: " + *message;
}

// An empty read is a time-out. A report of at least two bytes that starts with the button report
// ID yields its bit field, and the first three bits become flags; 0x05, for example, sets the
// first and third. Anything else is kept raw.
ReadOutcome decode_read(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return TimedOut{};
  if (bytes.size() >= 2 && bytes[0] == kButtonReportId) {
    const std::uint8_t bits = bytes[1];
    return Buttons{bits, (bits & 0x01) != 0, (bits & 0x02) != 0, (bits & 0x04) != 0};
  }
  return Unrecognised{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// The ring state turns on only the ring indicator, and the off-hook state turns on only the
// off-hook indicator. Every other state turns both off.
Indicators indicators_for(std::uint8_t call_state) {
  return Indicators{static_cast<std::uint8_t>(call_state == kStateRing ? 1 : 0),
                    static_cast<std::uint8_t>(call_state == kStateOffHook ? 1 : 0)};
}

// The ring report is written first. If it fails, the off-hook report is never sent.
Result<void> write_indicators(HidDevice& device, std::uint8_t call_state) {
  const Indicators on = indicators_for(call_state);
  const std::uint8_t ring[2] = {kRingReportId, on.ring};
  if (device.write(ring) < 0) return fail("LED-Write ring: " + hid_error_text(device.error()));
  const std::uint8_t off_hook[2] = {kOffHookReportId, on.off_hook};
  if (device.write(off_hook) < 0) return fail("LED-Write offhook: " + hid_error_text(device.error()));
  return {};
}

Result<Connection> Connector::connect() {
  // initialized_ is set only after init() succeeds, so a failed init is tried again on the next
  // connect.
  if (!initialized_) {
    if (!hid_.init()) return fail(std::string(kInitFailedText));
    initialized_ = true;
  }
  auto devices = hid_.enumerate();
  if (!devices) return fail(hid_error_text(hid_.error()));
  const HidDeviceInfo* chosen = select_headset(*devices);
  if (chosen == nullptr) return fail(std::string(kNoDeviceText));
  std::string name = display_name(*chosen);
  auto device = hid_.open(chosen->path);
  if (!device) return fail(hid_error_text(hid_.error()));
  return Connection{std::move(device), std::move(name)};
}

}  // namespace tavrin::headset
