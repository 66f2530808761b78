#pragma once
// The multipart reader of the camera relay: cuts an MJPEG response body
// (multipart/x-mixed-replace) into its pictures. Plain C++ over a byte source,
// so the same code runs against a camera, a test table or a fuzzer, and its
// result never depends on how the bytes were split into reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::camera {

inline constexpr std::uint64_t kMaxPartLength = 8'000'000;
// Lines are held whole, so they need a bound of their own; nothing a camera
// legitimately sends as a line comes near it.
inline constexpr std::size_t kMaxLineLength = kMaxPartLength;

inline constexpr std::string_view kNoLengthError = "kein Content-Length in Multipart-Part";
inline constexpr std::string_view kBadLengthError = "ungueltige Content-Length";
inline constexpr std::string_view kShortBodyError = "failed to fill whole buffer";
inline constexpr std::string_view kNotUtf8Error = "stream did not contain valid UTF-8";
inline constexpr std::string_view kLongLineError = "Zeile im Multipart-Stream zu lang";

// A response body read at the reader's pace.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` (> 0) bytes into `buffer`; 0 means the body has ended.
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

class BufferedReader {
 public:
  static constexpr std::size_t kDefaultCapacity = 65536;
  explicit BufferedReader(ByteSource& source, std::size_t capacity = kDefaultCapacity);

  // Replaces `line` with the next line including its line feed (or the rest of
  // the body when it has none). Returns its length in bytes, 0 at the end of
  // the body. A line that is not UTF-8 is an error.
  Result<std::size_t> read_line(std::string& line);
  // Replaces `out` with exactly `n` bytes; an error when the body ends first.
  Result<void> read_exact(std::string& out, std::size_t n);

 private:
  Result<bool> fill();  // false at the end of the body

  ByteSource& source_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// White space at both ends (ASCII and the other Unicode white-space characters).
std::string_view trim(std::string_view text);
bool is_utf8(std::string_view text);
// The first `count` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count);

// The boundary parameter of a Content-Type value, quotes removed; none when the
// value has no piece starting with "boundary=" (that exact spelling).
std::optional<std::string> find_boundary(std::string_view content_type);

// An unsigned decimal with one optional "+"; none when empty, malformed or too large.
std::optional<std::uint64_t> parse_length(std::string_view text);

class MultipartEvents {
 public:
  virtual ~MultipartEvents() = default;
  // Asked before every line read while looking for the next delimiter.
  virtual bool stop_requested() = 0;
  // The body's first line: its length with line end, and the line trimmed.
  virtual void first_line(std::size_t bytes, std::string_view line) = 0;
  // One complete part. `content_type` is lower case; `body` may be taken.
  virtual void frame(std::string_view content_type, std::string& body) = 0;
};

// Reads parts until the closing delimiter, the end of the body or a stop
// request (all without error), or until the stream turns out to be broken.
Result<void> read_multipart(BufferedReader& reader, std::string_view boundary, MultipartEvents& events);

}  // namespace tavrin::camera
