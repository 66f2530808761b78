#pragma once
// The notification-area image: the application icon with a dot in the
// presence colour in its lower right corner.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin::tray {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Exact, case-sensitive; unknown values (and "offline", "") are grey.
Rgb presence_colour(std::string_view presence);

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes per pixel: R, G, B, A
};

// The embedded application icon (32 × 32 PNG with alpha).
std::span<const std::uint8_t> app_icon_png();

// 8-bit RGBA; nullopt when the bytes are no decodable PNG.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The base image decoded afresh with the dot painted in; a full disc in the
// presence colour when the base cannot be decoded.
RgbaImage presence_icon(std::string_view presence);
RgbaImage presence_icon(std::string_view presence, std::span<const std::uint8_t> base_png);

// The disc that stands in for an undecodable base image.
RgbaImage presence_disc(Rgb colour);

}  // namespace tavrin::tray
