#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding) for the pictures handed to
// the page as data: URLs. Frames run at camera rate, so encoding writes
// straight into the caller's string without intermediate copies.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::camera {

constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Appends the base64 text of `bytes` to `out`.
void append_base64(std::string& out, std::string_view bytes);

inline std::string base64(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

// "data:" + media type + ";base64," + the base64 text of `bytes`.
std::string data_url(std::string_view media_type, std::string_view bytes);

}  // namespace tavrin::camera
