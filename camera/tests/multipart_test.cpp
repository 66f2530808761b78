/*
 * Checks read_multipart, BufferedReader and the parsing helpers by feeding fixed byte strings
 * through a ChunkedSource and comparing the Transcript of reported events, which ends in an end ok
 * or end err line. The main test replays each stream case with every read size and several buffer
 * capacities and expects one transcript, so no result may depend on where reads split the bytes.
 * Further tests cover length limits, read errors, stop requests, overlong lines and the boundary,
 * length and UTF-8 helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/multipart.hpp"

namespace tavrin::camera {
namespace {

using namespace std::string_literals;

// The body handed out in reads of at most `chunk` bytes; after `fail_after`
// bytes it reports a read error instead.
class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(std::string_view data, std::size_t chunk, std::size_t fail_after = SIZE_MAX)
      : data_(data), chunk_(chunk), fail_after_(fail_after) {}
  // Each call hands out the smallest of capacity, chunk, the bytes left and the bytes before
  // fail_after. Once pos_ reaches fail_after every call fails, and with no bytes left a call
  // returns 0.
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    if (pos_ >= fail_after_) return fail("Verbindung vom Gegenüber zurückgesetzt");
    std::size_t n = std::min({capacity, chunk_, data_.size() - pos_, fail_after_ - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  std::size_t consumed() const { return pos_; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t fail_after_;
  std::size_t pos_ = 0;
};

// Everything the reader reports, as one transcript.
class Transcript final : public MultipartEvents {
 public:
  explicit Transcript(std::size_t stop_after_frames = SIZE_MAX) : stop_after_(stop_after_frames) {}
  // This is true once stop_after frames have been reported, so the reader stops before its next
  // line; the default SIZE_MAX never stops.
  bool stop_requested() override { return frames_ >= stop_after_; }
  void first_line(std::size_t bytes, std::string_view line) override {
    lines.push_back("first_line " + std::to_string(bytes) + " [" + std::string(line) + "]");
  }
  void frame(std::string_view type, std::string& body) override {
    ++frames_;
    lines.push_back("frame " + std::string(type) + " [" + body + "]");
  }
  std::vector<std::string> lines;

 private:
  std::size_t stop_after_;
  std::size_t frames_ = 0;
};

// Runs one stream to its end and appends "end ok", or "end err" with the error text, as the last
// transcript line.
std::vector<std::string> read_all(std::string_view stream, std::string_view boundary, std::size_t chunk,
                                  std::size_t capacity = BufferedReader::kDefaultCapacity) {
  ChunkedSource source(stream, chunk);
  BufferedReader reader(source, capacity);
  Transcript t;
  Result<void> r = read_multipart(reader, boundary, t);
  t.lines.push_back(r.ok() ? "end ok" : "end err " + r.error());
  return t.lines;
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<std::string> expected;
};

// The table is built once; each case is a body read with boundary "b" and the transcript it must
// give, ending in its end line.
const std::vector<StreamCase>& stream_cases() {
  // first_line counts bytes including the line end: "--b" with CR LF is 5, with LF alone 4, and 10
  // in the white-space case because the two- and three-byte spaces count. A part without
  // Content-Type is reported as image/jpeg. The closing delimiter ends reading even when parts
  // follow it, and a body that ends inside headers is no error. In the delimiter case,
  // Content-Length 12 takes the embedded delimiter and line feeds as picture bytes.
  static const std::vector<StreamCase> cases = {
      {"delimiter first, part without Content-Type, closing delimiter",
       "--b\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nabc\r\n--b\r\nContent-Length: 2\r\n\r\nxy\r\n--b--\r\n"
       "--b\r\nContent-Length: 1\r\n\r\nz\r\n",
       {"first_line 5 [--b]", "frame image/png [abc]", "frame image/jpeg [xy]", "end ok"}},
      {"preamble lines before the first delimiter",
       "this is a preamble\r\n\r\n  --b  \r\nContent-Length: 3\r\n\r\nabc\r\n--b--\r\n",
       {"first_line 20 [this is a preamble]", "frame image/jpeg [abc]", "end ok"}},
      {"upper-case Content-Type header and value",
       "--b\r\nCONTENT-TYPE:   IMAGE/JPEG; Q=1 \r\nCONTENT-LENGTH: 1\r\n\r\nA\r\n--b--\r\n",
       {"first_line 5 [--b]", "frame image/jpeg; q=1 [A]", "end ok"}},
      {"body ends between images", "--b\r\nContent-Length: 3\r\n\r\nabc\r\n",
       {"first_line 5 [--b]", "frame image/jpeg [abc]", "end ok"}},
      {"body ends right after an image", "--b\r\nContent-Length: 3\r\n\r\nabc",
       {"first_line 5 [--b]", "frame image/jpeg [abc]", "end ok"}},
      {"body ends inside an image", "--b\r\nContent-Length: 3\r\n\r\nabc\r\n--b\r\nContent-Length: 10\r\n\r\nabcd",
       {"first_line 5 [--b]", "frame image/jpeg [abc]", "end err failed to fill whole buffer"}},
      {"body ends inside the part headers", "--b\r\nContent-Length: 3\r\n",
       {"first_line 5 [--b]", "end ok"}},
      {"empty body", "", {"first_line 0 []", "end ok"}},
      {"only the closing delimiter", "--b--", {"first_line 5 [--b--]", "end ok"}},
      {"line feeds without carriage returns", "--b\nContent-Length: 2\n\nab\n--b\ncontent-length:1\n\nc\n--b--\n",
       {"first_line 4 [--b]", "frame image/jpeg [ab]", "frame image/jpeg [c]", "end ok"}},
      {"lines that only look like delimiters are skipped",
       "--bb\r\n-- b\r\n--b-\r\n--b\r\nContent-Length: 1\r\n\r\nq\r\n",
       {"first_line 6 [--bb]", "frame image/jpeg [q]", "end ok"}},
      {"part without Content-Length", "--b\r\nContent-Type: image/jpeg\r\n\r\nabc\r\n",
       {"first_line 5 [--b]", "end err kein Content-Length in Multipart-Part"}},
      {"Content-Length 0", "--b\r\nContent-Length: 0\r\n\r\n\r\n",
       {"first_line 5 [--b]", "end err ungueltige Content-Length 0"}},
      {"Content-Length 8,000,001", "--b\r\nContent-Length: 8000001\r\n\r\nabc",
       {"first_line 5 [--b]", "end err ungueltige Content-Length 8000001"}},
      {"Content-Length with plus and leading zeros", "--b\r\nContent-Length: +0003\r\n\r\nabc\r\n",
       {"first_line 5 [--b]", "frame image/jpeg [abc]", "end ok"}},
      {"later header overrides an earlier one",
       "--b\r\nContent-Length: 5\r\nContent-Type: a/b\r\nContent-Length: 2\r\ncontent-type: c/d\r\n\r\nxy\r\n",
       {"first_line 5 [--b]", "frame c/d [xy]", "end ok"}},
      {"malformed later length makes the length none again", "--b\r\nContent-Length: 2\r\nContent-Length: 2x\r\n\r\nxy",
       {"first_line 5 [--b]", "end err kein Content-Length in Multipart-Part"}},
      {"overflowing length is no length", "--b\r\nContent-Length: 18446744073709551616\r\n\r\nxy",
       {"first_line 5 [--b]", "end err kein Content-Length in Multipart-Part"}},
      {"too-short length leaves picture bytes that are not UTF-8",
       "--b\r\nContent-Length: 2\r\n\r\n\xFF\xD8\xFF\xE0\x00\x10JFIF\r\n--b--\r\n"s,
       {"first_line 5 [--b]", "frame image/jpeg [\xFF\xD8]", "end err stream did not contain valid UTF-8"}},
      {"non-UTF-8 first line", "\xC0\xAF--b\r\n", {"end err stream did not contain valid UTF-8"}},
      {"Unicode white space around lines", "\xC2\xA0--b\xE3\x80\x80\r\nContent-Length:\xE2\x80\x83 1\r\n\r\nz",
       {"first_line 10 [--b]", "frame image/jpeg [z]", "end ok"}},
      {"picture bytes may contain delimiters and line feeds",
       "--b\r\nContent-Length: 12\r\n\r\n\r\n--b--\r\n\xFF\x00\n\r\n--b--\r\n"s,
       {"first_line 5 [--b]", std::string("frame image/jpeg [\r\n--b--\r\n\xFF") + '\0' + "\n]", "end ok"}},
  };
  // In the too-short length case two bytes make the picture; the rest is then read as a line and
  // fails the UTF-8 check. An error after a frame keeps the frames already reported.
  return cases;
}

// The same transcript must come out for capacities 1, 2 and 5, where lines and headers span many
// refills, and for the default, each with every read size from 1 byte to the whole stream.
TEST(MultipartReader, StreamsGiveTheSameTranscriptInEveryChunking) {
  for (const StreamCase& c : stream_cases()) {
    SCOPED_TRACE(c.name);
    for (std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{5}, BufferedReader::kDefaultCapacity}) {
      // The max with 1 makes the empty stream still run once.
      for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(c.stream.size(), 1); ++chunk) {
        ASSERT_EQ(read_all(c.stream, "b", chunk, capacity), c.expected)
            << "chunk " << chunk << ", buffer " << capacity;
      }
    }
  }
}

// A length of 8,000,000 is accepted and gives first_line, frame and end ok; with one byte missing,
// the body ends inside the picture.
TEST(MultipartReader, AcceptsTheLargestLengthAndRefusesOneMore) {
  const std::string big(8'000'000, '\x7f');
  EXPECT_EQ(read_all("--b\r\nContent-Length: 8000000\r\n\r\n" + big, "b", 4096).size(), 3u);
  EXPECT_EQ(read_all("--b\r\nContent-Length: 8000000\r\n\r\n" + big.substr(1), "b", 4096).back(),
            "end err failed to fill whole buffer");
}

// With an empty boundary the delimiter is the bare "--" and the closing delimiter is "----".
TEST(MultipartReader, EmptyBoundaryUsesTheBareDashes) {
  EXPECT_EQ(read_all("--\r\nContent-Length: 1\r\n\r\nx\r\n----\r\n", "", 3),
            (std::vector<std::string>{"first_line 4 [--]", "frame image/jpeg [x]", "end ok"}));
}

// A read error at byte 0, 3, 20 or the last byte, that is at the first read, in the first line, in
// a header and in the last picture, ends the run with the source's text unchanged.
TEST(MultipartReader, ReadErrorEndsWithItsText) {
  const std::string stream = "--b\r\nContent-Length: 3\r\n\r\nabc\r\n--b\r\nContent-Length: 3\r\n\r\nab";
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{20}, stream.size() - 1}) {
    ChunkedSource source(stream, 2, at);
    BufferedReader reader(source);
    Transcript t;
    Result<void> r = read_multipart(reader, "b", t);
    ASSERT_FALSE(r.ok()) << at;
    EXPECT_EQ(r.error(), "Verbindung vom Gegenüber zurückgesetzt");
  }
}

// A 1-byte buffer and 1-byte reads keep the reader from reading ahead, so consumed() equals the
// first part exactly: the stop is asked before the line end after "abc" is read.
TEST(MultipartReader, StopIsHonouredBeforeTheNextLineAndReadsNoFurther) {
  const std::string first = "--b\r\nContent-Length: 3\r\n\r\nabc";
  const std::string stream = first + "\r\n--b\r\nContent-Length: 3\r\n\r\ndef\r\n";
  ChunkedSource source(stream, 1);
  BufferedReader reader(source, 1);
  Transcript t(1);
  EXPECT_TRUE(read_multipart(reader, "b", t).ok());
  EXPECT_EQ(t.lines, (std::vector<std::string>{"first_line 5 [--b]", "frame image/jpeg [abc]"}));
  EXPECT_EQ(source.consumed(), first.size());
}

// After the one-byte part, the kMaxLineLength + 1 letters form a line over the limit; the second
// stream's line is kMaxLineLength - 2 letters plus CR LF, exactly the limit.
TEST(MultipartReader, EndlessLineIsRefusedInsteadOfHeldWhole) {
  const std::string stream = "--b\r\nContent-Length: 1\r\n\r\nx" + std::string(kMaxLineLength + 1, 'a');
  EXPECT_EQ(read_all(stream, "b", 65536).back(), "end err " + std::string(kLongLineError));
  // A line of exactly the limit is still a line.
  EXPECT_EQ(read_all(std::string(kMaxLineLength - 2, 'a') + "\r\n", "b", 65536).back(), "end ok");
}

// Quotes are stripped from both ends even when doubled, and outer spaces go. The first of two
// boundary parameters wins, and the name must be lower case with no space before '='.
TEST(FindBoundary, TakesTheFirstExactBoundaryParameter) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"multipart/x-mixed-replace; boundary=frame", "frame"},
      {"multipart/x-mixed-replace;boundary=\"frame\"", "frame"},
      {"multipart/x-mixed-replace; boundary=  \"\"a b\"\"  ; x=y", "a b"},
      {"multipart/mixed; boundary=--myboundary", "--myboundary"},
      {"multipart/mixed; charset=x; boundary=a; boundary=b", "a"},
      {"boundary=", ""},
      {"boundary=\"\"", ""},
      {"text/html;boundary=x", "x"},  // the media type is not looked at
      {"multipart/x-mixed-replace; Boundary=frame", std::nullopt},
      {"multipart/x-mixed-replace; BOUNDARY=frame", std::nullopt},
      {"multipart/x-mixed-replace; boundary = frame", std::nullopt},
      {"multipart/x-mixed-replace; myboundary=frame", std::nullopt},
      {"multipart/x-mixed-replace", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(find_boundary(value), expected) << value;
}

// UINT64_MAX still parses and one more gives none; any sign other than one leading '+', and any
// other character, makes the text refused.
TEST(ParseLength, UnsignedDecimalWithOptionalPlus) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"0", 0},
      {"+7", 7},
      {"0012", 12},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_length(text), expected) << text;
}

TEST(Utf8, ValidationAndCharacterCut) {
  EXPECT_TRUE(is_utf8("plain ascii"));
  EXPECT_TRUE(is_utf8("Grüße \xF0\x9F\x93\xB7 \xE2\x82\xAC"));
  // Each string in this loop breaks UTF-8 and must be refused.
  for (std::string bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                          "ab\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(is_utf8(bad)) << ::testing::PrintToString(bad);
  }
  // first_chars counts characters: the first four of "äöü€x" are nine bytes, so no character is
  // split; shorter text comes back whole.
  EXPECT_EQ(first_chars("äöü€x", 4), "äöü€");
  EXPECT_EQ(first_chars("ab", 80), "ab");
  EXPECT_EQ(first_chars(std::string(100, 'z'), 80), std::string(80, 'z'));
}

}  // namespace
}  // namespace tavrin::camera
