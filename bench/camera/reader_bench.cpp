// Throughput of the relay's hot path: cutting an MJPEG body into pictures,
// base64 for the data: URL, and the two together as a relay does them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "camera/base64.hpp"
#include "camera/multipart.hpp"

namespace {

using namespace tavrin::camera;

// The fixed seed 42 gives the same bytes on every run, so results compare across runs. The bytes
// are not real JPEG, and the reader does not need them to be, because it cuts parts by
// Content-Length.
std::string random_bytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// `frames` pictures of `size` bytes as a camera sends them.
std::string mjpeg(std::size_t frames, std::size_t size) {
  const std::string picture = random_bytes(size);
  std::string body;
  for (std::size_t i = 0; i < frames; ++i) {
    // Each part carries the Content-Length that read_multipart requires. The "\r\n" after the
    // picture is skipped by the delimiter search before the next part.
    body += "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    body += picture;
    body += "\r\n";
  }
  return body;
}

// Hands the body out in network-sized reads.
class Memory final : public ByteSource {
 public:
  explicit Memory(const std::string& data) : data_(data) {}
  tavrin::Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    // Caps each read at 16384 bytes to mimic network reads. At the end data_.size() - pos_ is 0,
    // so read returns 0, the end of stream.
    const std::size_t n = std::min({capacity, std::size_t{16384}, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  // A reference, so the string must outlive the Memory, as run_reader's body does.
  const std::string& data_;
  std::size_t pos_ = 0;
};

class Sink final : public MultipartEvents {
 public:
  explicit Sink(bool encode) : encode_(encode) {}
  bool stop_requested() override { return false; }
  void first_line(std::size_t, std::string_view) override {}
  void frame(std::string_view type, std::string& body) override {
    // With encoding on, each picture also becomes a data: URL, the extra cost a relay pays;
    // DoNotOptimize keeps the compiler from dropping that work.
    if (encode_) {
      std::string url = data_url(type, body);
      benchmark::DoNotOptimize(url.data());
    }
    benchmark::DoNotOptimize(body.data());
  }

 private:
  bool encode_;
};

void run_reader(benchmark::State& state, bool encode) {
  // Sixty-four pictures of the argument's size: at 100 KiB that is about 6.4 MB plus part headers.
  const std::string body = mjpeg(64, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Source, reader and sink are rebuilt on every iteration, so each pass starts again at the
    // body's beginning.
    Memory source(body);
    BufferedReader reader(source);
    Sink sink(encode);
    if (!read_multipart(reader, "frame", sink).ok()) state.SkipWithError("reader failed");
  }
  // Counts the whole body, part headers included, once per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_Reader(benchmark::State& state) { run_reader(state, false); }
void BM_ReaderAndBase64(benchmark::State& state) { run_reader(state, true); }

// Measures base64 alone on the same sizes, so its share of BM_ReaderAndBase64 can be read off.
void BM_Base64(benchmark::State& state) {
  const std::string data = random_bytes(static_cast<std::size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    append_base64(out, data);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// 100 << 10 is 100 KiB and 1 << 20 is 1 MiB per picture.
BENCHMARK(BM_Reader)->Arg(100 << 10)->Arg(1 << 20);
BENCHMARK(BM_ReaderAndBase64)->Arg(100 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64)->Arg(100 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
