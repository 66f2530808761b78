/*
 * Encodes bytes as standard padded base64, writing straight into the tail of the caller's string
 * after growing it once to the exact length from base64_length. Whole 3-byte groups go through a
 * compile-time table that holds two output characters for every 12-bit value. The one or two
 * leftover bytes are encoded with the plain alphabet and padded with '='. data_url reserves room
 * for the whole URL first, so its appends do not reallocate.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tavrin::camera {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: half the table look-ups of the
// one-character form, which is what keeps 4 relays of large frames cheap.
constexpr std::array<char, 2 * 4096> make_pairs() {
  std::array<char, 2 * 4096> t{};
  for (std::size_t i = 0; i < 4096; ++i) {
    // Entry i holds the characters for its high and low six bits: i = 65 gives 65 >> 6 = 1 and 65
    // & 63 = 1, so "BB".
    t[2 * i] = kAlphabet[i >> 6];
    t[2 * i + 1] = kAlphabet[i & 63];
  }
  return t;
}
constexpr std::array<char, 2 * 4096> kPairs = make_pairs();

inline void put_group(const unsigned char* in, char* out) {
  // Packs three bytes into 24 bits; the top 12 and the bottom 12 bits each pick one two-character
  // pair, so each group takes two look-ups.
  const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs[2 * (v & 0xfff)], 2);
}

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  out.resize(start + base64_length(bytes.size()));
  auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* dst = out.data() + start;
  std::size_t n = bytes.size();

  // Twelve input bytes per pass, unrolled as four groups into 16 characters; the next loop takes
  // the whole groups left below 12 bytes.
  for (; n >= 12; n -= 12, in += 12, dst += 16) {
    put_group(in, dst);
    put_group(in + 3, dst + 4);
    put_group(in + 6, dst + 8);
    put_group(in + 9, dst + 12);
  }
  for (; n >= 3; n -= 3, in += 3, dst += 4) put_group(in, dst);
  // One leftover byte: its top six bits make one character, its low two bits shifted up make a
  // second, then two pads. For example, "M" (0x4D) gives 19 and 16, which is "TQ==".
  if (n == 1) {
    dst[0] = kAlphabet[in[0] >> 2];
    dst[1] = kAlphabet[(in[0] & 0x03) << 4];
    dst[2] = '=';
    dst[3] = '=';
  } else if (n == 2) {
    dst[0] = kAlphabet[in[0] >> 2];
    dst[1] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
    dst[2] = kAlphabet[(in[1] & 0x0f) << 2];
    dst[3] = '=';
  }
}

std::string data_url(std::string_view media_type, std::string_view bytes) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kMarker = ";base64,";
  std::string url;
  url.reserve(kScheme.size() + media_type.size() + kMarker.size() + base64_length(bytes.size()));
  url.append(kScheme).append(media_type).append(kMarker);
  append_base64(url, bytes);
  return url;
}

}  // namespace tavrin::camera
