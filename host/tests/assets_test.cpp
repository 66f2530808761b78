/*
 * Checks asset lookup and Brotli decompression against a small hand-built table, since the test
 * program supplies an empty embedded_files table of its own. pack compresses text the way each
 * entry's payload is stored, and the test feeds those entries to find_asset and decompress.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "core/assets.hpp"

namespace tavrin {

// The test program's own table (the host's is generated at build time).
std::span<const EmbeddedFile> embedded_files() { return {}; }

namespace {

std::string pack(const std::string& raw) {
  // The buffer gets the encoder's worst-case size plus slack; BrotliEncoderCompress writes the
  // real length into size, and the resize trims to it.
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(), reinterpret_cast<const uint8_t*>(raw.data()),
                        &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(Assets, LookupAndDecompression) {
  const std::string page = "<!doctype html><title>x</title>";
  const std::string script = std::string(5000, 'a') + "console.log(1)";
  const std::string packed_page = pack(page), packed_script = pack(script);
  const EmbeddedFile files[] = {
      {"/index.html", "text/html; charset=utf-8", packed_page, page.size()},
      {"/assets/app.js", "text/javascript; charset=utf-8", packed_script, script.size()},
  };

  struct Case {
    const char* path;
    const char* expected;  // nullptr: not found
  };
  // Empty and root paths and extensionless routes fall back to the page entry; missing asset files
  // and any path holding ".." find nothing.
  for (const Case& c : {Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/assets/app.js", "/assets/app.js"},
                        Case{"/anrufe/verlauf", "/index.html"}, Case{"/assets/missing.js", nullptr},
                        Case{"/../etc/passwd", nullptr}, Case{"/assets/../index.html", nullptr}}) {
    const EmbeddedFile* f = find_asset(files, c.path);
    if (c.expected == nullptr) {
      EXPECT_EQ(f, nullptr) << c.path;
    } else {
      ASSERT_NE(f, nullptr) << c.path;
      EXPECT_EQ(f->path, c.expected) << c.path;
    }
  }
  EXPECT_EQ(decompress(files[1]).value(), script);

  // A truncated stream, and a stated size one byte above the real length, must both come back as
  // errors rather than text.
  EmbeddedFile damaged = files[0];
  damaged.compressed = damaged.compressed.substr(0, damaged.compressed.size() / 2);
  EXPECT_FALSE(decompress(damaged).ok());
  EmbeddedFile wrong_size = files[0];
  wrong_size.size = page.size() + 1;
  EXPECT_FALSE(decompress(wrong_size).ok());
}

}  // namespace
}  // namespace tavrin
