/*
 * Parses a multipart stream of pictures, such as a camera's MJPEG response, from any ByteSource.
 * BufferedReader keeps a fixed buffer over the source and offers two kinds of read: line reads,
 * which reject over-long and non-UTF-8 lines, and exact-length reads, which bypass the buffer for
 * large remainders. read_multipart loops in three steps: it skips lines until the delimiter, reads
 * part headers until a blank line, then reads exactly Content-Length bytes and hands them to the
 * events. Trimming treats ASCII spaces and the listed Unicode spaces alike.
 */
#include "multipart.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrin::camera {
namespace {

// Unicode white space other than ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// ASCII space plus tab, line feed, vertical tab, form feed and carriage return (9 to 13).
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Gives the byte width of one leading space character, or 0 when there is none; the one-byte ASCII
// test runs before the table scan.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.front())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.substr(0, w.size()) == w) return w.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.back())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.size() >= w.size() && s.substr(s.size() - w.size()) == w) return w.size();
  }
  return 0;
}

bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Each helper call removes just one space character, so the loops strip runs of mixed spaces such
// as " \xC2\xA0x" down to "x".
std::string_view trim(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// Checks strictly: lead bytes C0, C1 and F5 to FF, lone continuation bytes, overlong forms,
// surrogates, values above U+10FFFF and truncated sequences all fail.
bool is_utf8(std::string_view text) {
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (in(c, 0xC2, 0xDF)) {
      need = 1;
    } else if (in(c, 0xE0, 0xEF)) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (in(c, 0xF0, 0xF4)) {
      need = 3;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // end - p counts the lead byte too, so `need` continuation bytes fit only when it is strictly
    // greater. For example, a two-byte lead as the last byte gives 1 <= 1, which fails.
    if (static_cast<std::size_t>(end - p) <= need) return false;
    if (!in(p[1], lo, hi)) return false;
    for (std::size_t i = 2; i <= need; ++i) {
      if (!in(p[i], 0x80, 0xBF)) return false;
    }
    p += need + 1;
  }
  return true;
}

// Counts a character as one byte plus any continuation bytes after it, without validating. For
// example, "a\xC3\xA9b" with count 2 gives "a\xC3\xA9".
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; pos < text.size() && chars < count; ++chars) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

// Splits on ';' and trims each piece; the first piece starting with the exact, case-sensitive
// "boundary=" wins. Quotes are stripped from both ends, so `multipart/x-mixed-replace;
// boundary="frame"` gives "frame".
std::optional<std::string> find_boundary(std::string_view content_type) {
  constexpr std::string_view kKey = "boundary=";
  for (;;) {
    const std::size_t semi = content_type.find(';');
    std::string_view piece = trim(content_type.substr(0, semi));
    if (piece.substr(0, kKey.size()) == kKey) {
      std::string_view value = trim(piece.substr(kKey.size()));
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      return std::string(value);
    }
    if (semi == std::string_view::npos) return std::nullopt;
    content_type.remove_prefix(semi + 1);
  }
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  // One leading '+' is accepted. An empty text, a lone '+' or any non-digit gives nullopt.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so the result never wraps: "18446744073709551616" fails here on
    // its last digit.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

BufferedReader::BufferedReader(ByteSource& source, std::size_t capacity) : source_(source), buffer_(capacity, '\0') {}

// Replaces the buffer contents and is called only once the buffer is empty. The min guards against
// a source that reports more than it was given room for.
Result<bool> BufferedReader::fill() {
  auto n = TRY(source_.read(buffer_.data(), buffer_.size()));
  begin_ = 0;
  end_ = std::min(n, buffer_.size());
  return end_ > 0;
}

// Returns the line's length including its '\n'. A last line without a line feed comes back as it
// is, and 0 means end of stream with nothing read.
Result<std::size_t> BufferedReader::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (begin_ == end_) {
      auto more = TRY(fill());
      if (!more) break;
    }
    const char* start = buffer_.data() + begin_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - start) + 1 : end_ - begin_;
    // Checked before appending, so a line without a line feed cannot grow past kMaxLineLength.
    if (line.size() + take > kMaxLineLength) return fail(std::string(kLongLineError));
    line.append(start, take);
    begin_ += take;
    if (lf != nullptr) break;
  }
  // Validated only after assembly, because a multi-byte character may be split across two buffer
  // fills.
  if (!is_utf8(line)) return fail(std::string(kNotUtf8Error));
  return line.size();
}

Result<void> BufferedReader::read_exact(std::string& out, std::size_t n) {
  out.resize(n);
  std::size_t have = 0;
  while (have < n) {
    if (begin_ == end_) {
      // When at least a buffer's worth is still missing, reading straight into `out` saves one
      // copy per byte.
      if (n - have >= buffer_.size()) {
        // Large remainders go straight into the picture, not through the buffer.
        auto got = TRY(source_.read(out.data() + have, n - have));
        if (got == 0) return fail(std::string(kShortBodyError));
        // The min stops a source that reports more than it was asked for from pushing `have` past
        // n.
        have += std::min(got, n - have);
        continue;
      }
      auto more = TRY(fill());
      if (!more) return fail(std::string(kShortBodyError));
    }
    const std::size_t take = std::min(n - have, end_ - begin_);
    std::memcpy(out.data() + have, buffer_.data() + begin_, take);
    begin_ += take;
    have += take;
  }
  return {};
}

Result<void> read_multipart(BufferedReader& reader, std::string_view boundary, MultipartEvents& events) {
  // A boundary of "frame" gives the delimiter "--frame" and the closing line "--frame--", both
  // compared after trimming.
  const std::string delimiter = "--" + std::string(boundary);
  const std::string closing = delimiter + "--";
  constexpr std::string_view kLengthKey = "content-length:";
  constexpr std::string_view kTypeKey = "content-type:";

  std::string line;
  std::string body;
  bool first = true;
  for (;;) {
    // Looking for a delimiter: skips a preamble and the line end after each picture.
    for (;;) {
      if (events.stop_requested()) return {};
      auto n = TRY(reader.read_line(line));
      // Only the first line ever read is reported, even when it is empty or the stream is already
      // at its end (length 0).
      if (first) {
        first = false;
        events.first_line(n, trim(line));
      }
      // An end of stream between parts, or before any part, is a normal end rather than an error.
      if (n == 0) return {};
      const std::string_view t = trim(line);
      if (t == delimiter) break;
      if (t == closing) return {};
    }

    // Part headers.
    std::string content_type = "image/jpeg";
    std::optional<std::uint64_t> length;
    for (;;) {
      auto n = TRY(reader.read_line(line));
      if (n == 0) return {};
      const std::string_view t = trim(line);
      if (t.empty()) break;
      // Lowering the whole line makes header names match without regard to case; the values are
      // lowered as well.
      const std::string lower = ascii_lower(t);
      const std::string_view header = lower;
      if (header.substr(0, kLengthKey.size()) == kLengthKey) {
        // A later Content-Length replaces an earlier one; an unparsable value resets it to none,
        // which fails below with kNoLengthError.
        length = parse_length(trim(header.substr(kLengthKey.size())));
      } else if (header.substr(0, kTypeKey.size()) == kTypeKey) {
        content_type = std::string(trim(header.substr(kTypeKey.size())));
      }
    }

    // Part body.
    if (!length) return fail(std::string(kNoLengthError));
    // A zero length or one above kMaxPartLength is refused before the body string is sized.
    if (*length == 0 || *length > kMaxPartLength) {
      return fail(std::string(kBadLengthError) + " " + std::to_string(*length));
    }
    // `body` is reused for every part, so its storage is kept from picture to picture, and frame
    // receives it as a mutable reference.
    if (Result<void> r = reader.read_exact(body, static_cast<std::size_t>(*length)); !r.ok()) return r;
    events.frame(content_type, body);
  }
}

}  // namespace tavrin::camera
