/*
 * Checks base64 and data_url against the RFC 4648 test vectors and against a bit-by-bit reference
 * encoder, over every byte value and many lengths.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "camera/base64.hpp"

namespace tavrin::camera {
namespace {

// Bit by bit, the way RFC 4648 describes it: slow but obviously right.
std::string reference(std::string_view in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t bits = 0;
  unsigned acc = 0;
  // Each byte adds 8 bits, and every full 6 are read from the top. For example, "f" emits 25 ('Z')
  // and leaves 2 bits, which are shifted up to 32 ('g') and then padded with "==".
  for (unsigned char c : in) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(abc[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(abc[(acc << (6 - bits)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [in, out] : vectors) EXPECT_EQ(base64(in), out) << in;
  EXPECT_EQ(base64(std::string("\xFB\xFF\xBF", 3)), "+/+/");  // the two non-alphanumeric letters
}

TEST(Base64, MatchesTheReferenceForEveryLengthAndByte) {
  std::mt19937 rng(7);
  std::string data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
  // The fixed seed 7 keeps the data the same on every run; the first 256 bytes cover each byte
  // value.
  for (int i = 0; i < 4000; ++i) data.push_back(static_cast<char>(rng()));
  // Lengths 0 to 64 hit every remainder modulo 3, where the padding differs.
  for (std::size_t len = 0; len <= 64; ++len) ASSERT_EQ(base64(data.substr(0, len)), reference(data.substr(0, len))) << len;
  EXPECT_EQ(base64(data), reference(data));
}

TEST(Base64, DataUrlAppendsToMediaType) {
  EXPECT_EQ(data_url("image/jpeg", "foob"), "data:image/jpeg;base64,Zm9vYg==");
  EXPECT_EQ(data_url("text/plain", ""), "data:text/plain;base64,");
}

}  // namespace
}  // namespace tavrin::camera
