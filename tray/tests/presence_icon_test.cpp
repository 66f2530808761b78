/*
 * Checks the presence image pixel by pixel: the colour table, the embedded base, and every pixel
 * of presence_icon against an independent reference. It also checks hand-worked values at the
 * dot's centre and edge, a dot on a non-square base, and the disc drawn when the base cannot be
 * decoded. Test bases are made with libpng's own encoder, so their pixels are known exactly.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <vector>

#include "tray/presence_icon.hpp"

namespace tavrin::tray {
namespace {

struct Pixel {
  // Channels are ints so that failure messages print numbers, not characters.
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// No bounds check: x and y must lie inside the image.
Pixel at(const RgbaImage& image, int x, int y) {
  const auto* p = &image.pixels[static_cast<std::size_t>(y * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A PNG of one colour, written with libpng's own encoder.
std::vector<std::uint8_t> uniform_png(int w, int h, Pixel colour) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) {
    for (int c : {colour.r, colour.g, colour.b, colour.a}) rgba.push_back(static_cast<std::uint8_t>(c));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  // The first call with a null buffer only reports the size needed; the second writes into a
  // buffer of that size and updates size to the bytes used.
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr), 0);
  std::vector<std::uint8_t> png(size);
  EXPECT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr), 0);
  png.resize(size);
  return png;
}

// The dot written out from its definition, pixel by pixel, apart from the
// code under test: coverage from the distance to the centre 7.5 pixels in
// from the right and bottom edges, linear blend, alpha the larger of both.
RgbaImage reference_icon(const RgbaImage& base, Rgb c) {
  // Pixels outside the dot stay as copied from the base.
  RgbaImage out = base;
  for (int y = 0; y < base.height; ++y) {
    for (int x = 0; x < base.width; ++x) {
      float dx = float(x) - (float(base.width) - 7.5f);
      float dy = float(y) - (float(base.height) - 7.5f);
      float d = std::sqrt(dx * dx + dy * dy);
      float coverage;
      if (d <= 6.0f) {
        coverage = 255.0f;
      } else if (d < 8.0f) {
        coverage = (8.0f - d) * 0.5f * 255.0f;
      } else {
        continue;
      }
      float f = coverage / 255.0f;
      Pixel b = at(base, x, y);
      // Clamps to 0…255 and floors, which matches to_byte for every finite value.
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::floor(std::fmin(std::fmax(v, 0.0f), 255.0f))); };
      std::uint8_t* p = &out.pixels[static_cast<std::size_t>(y * base.width + x) * 4];
      p[0] = byte(float(b.r) * (1.0f - f) + f * float(c.r));
      p[1] = byte(float(b.g) * (1.0f - f) + f * float(c.g));
      p[2] = byte(float(b.b) * (1.0f - f) + f * float(c.b));
      // Alpha is the larger of coverage and base alpha, the same rule as the code under test.
      p[3] = byte(coverage > float(b.a) ? coverage : float(b.a));
    }
  }
  return out;
}

TEST(PresenceIcon, ColourTable) {
  const Rgb green{79, 180, 119}, red{210, 87, 75}, yellow{216, 177, 74}, violet{124, 132, 214}, orange{224, 145, 58},
      grey{90, 95, 102};
  // A difference in case or a trailing space is enough to fall back to grey.
  const std::vector<std::pair<const char*, Rgb>> cases = {
      {"available", green}, {"free", green}, {"idle", green},     {"busy", red},      {"in_call", red},
      {"away", yellow},     {"dnd", yellow}, {"wrap", violet},    {"paused", violet}, {"ringing", orange},
      {"offline", grey},    {"", grey},      {"Available", grey}, {"IN_CALL", grey},  {"busy ", grey},
  };
  for (const auto& [presence, colour] : cases) EXPECT_EQ(presence_colour(presence), colour) << '"' << presence << '"';
}

TEST(PresenceIcon, EmbeddedBaseIs32By32WithTransparency) {
  auto base = decode_png_rgba(app_icon_png());
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->width, 32);
  EXPECT_EQ(base->height, 32);
  EXPECT_EQ(at(*base, 0, 0).a, 0) << "the corners are transparent";
  EXPECT_EQ(at(*base, 16, 3).a, 255);
}

// Every pixel of the 32 × 32 image is compared, for colours from the table and for two grey
// fallbacks.
TEST(PresenceIcon, EveryPixelMatchesTheReferenceForEveryColour) {
  auto base = decode_png_rgba(app_icon_png());
  ASSERT_TRUE(base.has_value());
  for (const char* presence : {"available", "busy", "away", "wrap", "ringing", "offline", ""}) {
    RgbaImage icon = presence_icon(presence);
    RgbaImage expected = reference_icon(*base, presence_colour(presence));
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(at(icon, x, y), at(expected, x, y)) << presence << " at " << x << "," << y;
      }
    }
  }
}

TEST(PresenceIcon, DotCentreEdgeAndUntouchedPixels) {
  // Hand-worked values for a base of (10, 20, 30) at alpha 100 and "in_call".
  const RgbaImage icon = presence_icon("in_call", uniform_png(32, 32, {10, 20, 30, 100}));
  const Pixel red{210, 87, 75, 255}, base{10, 20, 30, 100};
  struct Case {
    int x, y;
    Pixel expected;
    const char* why;
  };
  // The centre is (24.5, 24.5), so (31, 24) has dx = 6.5 and dy = −0.5, giving d = 6.519. At (24,
  // 17), d = 7.517 and f = 0.2417 give red 10 × 0.7583 + 210 × 0.2417 = 58.34, stored as 58, while
  // alpha keeps the base's 100 over 61.63.
  const std::vector<Case> cases = {
      {24, 24, red, "centre"},
      {29, 24, red, "d = 4.52, fully covered"},
      {30, 24, red, "d = 5.52, fully covered"},
      // d = 6.519: a = 188.80, f = 0.7404: R 158.08, G 69.61, B 63.32
      {31, 24, {158, 69, 63, 188}, "edge, coverage above the base alpha"},
      {24, 31, {158, 69, 63, 188}, "edge below the centre"},
      // d = 7.517: a = 61.63, f = 0.2417; the base alpha 100 stays
      {24, 17, {58, 36, 40, 100}, "edge, base alpha kept as the larger"},
      {24, 16, base, "d = 8.5: untouched"},
      {16, 24, base, "d = 8.5: untouched"},
      {0, 0, base, "far corner"},
  };
  for (const auto& c : cases) EXPECT_EQ(at(icon, c.x, c.y), c.expected) << c.why;
}

TEST(PresenceIcon, DotFollowsTheSizeOfTheBase) {
  // A 40 × 24 transparent black base moves the centre to (32.5, 16.5). Over it the dot's colour is
  // scaled by f alone: at (32, 9), d = 7.5166 and f = 0.2417, so green 180 × 0.2417 = 43.5 becomes
  // 43.
  const RgbaImage icon = presence_icon("available", uniform_png(40, 24, {0, 0, 0, 0}));
  ASSERT_EQ(icon.width, 40);
  ASSERT_EQ(icon.height, 24);
  EXPECT_EQ(at(icon, 32, 16), (Pixel{79, 180, 119, 255})) << "centre at (32.5, 16.5)";
  EXPECT_EQ(at(icon, 24, 16), (Pixel{0, 0, 0, 0})) << "d = 8.5";
  // d = 7.5166: coverage 61.63 over a transparent black base
  EXPECT_EQ(at(icon, 32, 9), (Pixel{19, 43, 28, 61}));
}

TEST(PresenceIcon, UndecodableBaseGivesAFullDisc) {
  // The valid PNG only serves as the source of a truncated copy.
  const std::vector<std::uint8_t> good = uniform_png(32, 32, {1, 2, 3, 255});
  // Empty input, the first four signature bytes alone, half of a valid file and 64 bytes of 0xff
  // all fail to decode.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {0x89, 'P', 'N', 'G'},
      std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
      std::vector<std::uint8_t>(64, 0xff),
  };
  for (const auto& bytes : bad) {
    const RgbaImage icon = presence_icon("ringing", bytes);
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    struct Case {
      int x, y, alpha;
    };
    // Radius 13 around (15.5, 15.5) with a soft edge two pixels wide.
    for (const Case& c : std::vector<Case>{{15, 15, 255},
                                           {15, 3, 255},
                                           {2, 15, 190},  // d = 13.509
                                           {29, 15, 190},
                                           {15, 1, 62},  // d = 14.509
                                           {15, 0, 0},   // d = 15.508
                                           {0, 0, 0}}) {
      // Every pixel carries the ringing colour, including fully transparent ones; only alpha
      // varies.
      EXPECT_EQ(at(icon, c.x, c.y), (Pixel{224, 145, 58, c.alpha})) << c.x << "," << c.y << " of " << bytes.size();
    }
    // The sweep checks both plateaus; the soft ring between d = 13 and d = 15 is left to the spot
    // checks above.
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
        int alpha = at(icon, x, y).a;
        if (d <= 13.0f) {
          ASSERT_EQ(alpha, 255) << x << "," << y;
        }
        if (d >= 15.0f) {
          ASSERT_EQ(alpha, 0) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::tray
