// libFuzzer target of the multipart reader. Input: one byte choosing the read
// size, one choosing the reader's buffer size, the boundary up to the first
// line feed, then the body. Besides crashes and sanitizer findings it checks
// that the reader's result does not depend on how the body was split up.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "camera/base64.hpp"
#include "camera/multipart.hpp"

namespace {

using namespace tavrin::camera;

class Source final : public ByteSource {
 public:
  Source(std::string_view data, std::size_t chunk) : data_(data), chunk_(chunk) {}
  tavrin::Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, chunk_, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

class Record final : public MultipartEvents {
 public:
  bool stop_requested() override { return false; }
  void first_line(std::size_t bytes, std::string_view line) override {
    if (line.size() > bytes) std::abort();
    out += "L" + std::to_string(bytes) + ":" + std::string(first_chars(line, 80)) + "\n";
  }
  void frame(std::string_view type, std::string& body) override {
    if (body.empty() || body.size() > kMaxPartLength) std::abort();
    if (std::any_of(type.begin(), type.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) std::abort();
    const std::string url = data_url(type, body);
    if (url.size() != 5 + type.size() + 8 + base64_length(body.size())) std::abort();
    out += "F" + std::string(type) + ":" + body + "\n";
  }
  std::string out;
};

std::string run(std::string_view body, std::string_view boundary, std::size_t chunk, std::size_t capacity) {
  Source source(body, chunk);
  BufferedReader reader(source, capacity);
  Record record;
  tavrin::Result<void> r = read_multipart(reader, boundary, record);
  return record.out + (r.ok() ? "ok" : "err:" + r.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::size_t capacity = 1 + data[1] % 32;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t lf = rest.find('\n');
  if (lf == std::string_view::npos) return 0;
  const std::string_view boundary_line = rest.substr(0, lf);
  const std::string_view body = rest.substr(lf + 1);

  (void)parse_length(boundary_line);
  if (auto b = find_boundary(boundary_line); b && b->size() > boundary_line.size()) std::abort();

  const std::string whole = run(body, boundary_line, body.size() + 1, BufferedReader::kDefaultCapacity);
  const std::string split = run(body, boundary_line, chunk, capacity);
  if (whole != split) std::abort();  // the result depended on the chunking
  return 0;
}
