/*
 * Builds the tray image for a presence value. The value picks a colour from a fixed table. The
 * base PNG is decoded to 8-bit RGBA through libpng's simplified API, and a soft-edged dot in that
 * colour is blended into its lower right corner. A base that does not decode, or is larger than
 * 1024 on either side, is replaced by a 32 × 32 disc in the colour.
 */
#include "presence_icon.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tavrin::tray {
namespace {

struct PresenceColour {
  std::string_view presence;
  Rgb colour;
};

constexpr Rgb kGrey{90, 95, 102};
// Several presence values share one colour; lookup is a linear scan for an exact match.
constexpr std::array<PresenceColour, 10> kColours{{
    {"available", {79, 180, 119}},
    {"free", {79, 180, 119}},
    {"idle", {79, 180, 119}},
    {"busy", {210, 87, 75}},
    {"in_call", {210, 87, 75}},
    {"away", {216, 177, 74}},
    {"dnd", {216, 177, 74}},
    {"wrap", {124, 132, 214}},
    {"paused", {124, 132, 214}},
    {"ringing", {224, 145, 58}},
}};

// Clamped to 0…255 with the fraction dropped.
std::uint8_t to_byte(float v) {
  // Written as !(v > 0) so that NaN, as well as negatives, becomes 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

Rgb presence_colour(std::string_view presence) {
  for (const auto& entry : kColours) {
    if (entry.presence == presence) return entry.colour;
  }
  return kGrey;
}

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  // The format is set after the header read so that finish_read converts any PNG layout to four
  // bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  // A sane icon is small; refuse sizes that would ask for absurd memory.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE uses the format just set, giving width × height × 4 bytes; the row stride 0
  // passed below means rows packed with no gap.
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

RgbaImage presence_disc(Rgb colour) {
  // The disc is centred at (15.5, 15.5), the middle of the 32-pixel grid. Every pixel gets the
  // colour and only alpha varies: 255 up to d = 13, then falling linearly to 0 at d = 15. For
  // example, d = 13.509 gives (15 − 13.509) × 127.5 = 190.
  RgbaImage out{32, 32, std::vector<std::uint8_t>(32 * 32 * 4)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = static_cast<float>(x) - 15.5f;
      const float dy = static_cast<float>(y) - 15.5f;
      const float d = std::sqrt(dx * dx + dy * dy);
      std::uint8_t alpha = 0;
      if (d <= 13.0f) {
        alpha = 255;
      } else if (d < 15.0f) {
        alpha = to_byte((15.0f - d) * 0.5f * 255.0f);
      }
      std::uint8_t* p = &out.pixels[static_cast<std::size_t>(y * 32 + x) * 4];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
      p[3] = alpha;
    }
  }
  return out;
}

RgbaImage presence_icon(std::string_view presence, std::span<const std::uint8_t> base_png) {
  const Rgb colour = presence_colour(presence);
  std::optional<RgbaImage> decoded = decode_png_rgba(base_png);
  if (!decoded) return presence_disc(colour);
  RgbaImage& image = *decoded;

  // Single precision throughout: the dot's edge pixels are defined by it.
  const float cx = static_cast<float>(image.width) - 7.5f;
  const float cy = static_cast<float>(image.height) - 7.5f;
  const float rc = colour.r, gc = colour.g, bc = colour.b;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const float dx = static_cast<float>(x) - cx;
      const float dy = static_cast<float>(y) - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 8.0f) continue;
      // Coverage is full up to d = 6 and falls to 0 at d = 8. For example, d = 6.519 gives a =
      // 188.8 and f = 0.7404, so a base red of 10 becomes 10 × 0.2596 + 210 × 0.7404 = 158.08,
      // stored as 158.
      const float a = d <= 6.0f ? 255.0f : (8.0f - d) * 0.5f * 255.0f;
      const float f = a / 255.0f;
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x);
      std::uint8_t* p = &image.pixels[at * 4];
      p[0] = to_byte(static_cast<float>(p[0]) * (1.0f - f) + f * rc);
      p[1] = to_byte(static_cast<float>(p[1]) * (1.0f - f) + f * gc);
      p[2] = to_byte(static_cast<float>(p[2]) * (1.0f - f) + f * bc);
      // Alpha takes the larger of the coverage and the base's own alpha, so an opaque base stays
      // opaque and a transparent corner gains the dot.
      p[3] = to_byte(std::max(a, static_cast<float>(p[3])));
    }
  }
  return image;
}

RgbaImage presence_icon(std::string_view presence) { return presence_icon(presence, app_icon_png()); }

}  // namespace tavrin::tray
