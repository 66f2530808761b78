/*
 * Maps request paths to embedded client files and inflates their brotli streams. find_asset picks
 * a table entry, falling back to the page for the root and for extension-less client routes, and
 * decompress turns that entry into its content, checked against the recorded size.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace tavrin {

const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view path) {
  auto lookup = [&](std::string_view p) -> const EmbeddedFile* {
    auto it = std::find_if(files.begin(), files.end(), [&](const EmbeddedFile& f) { return f.path == p; });
    return it == files.end() ? nullptr : &*it;
  };
  if (path.empty() || path == "/") return lookup("/index.html");
  // Any path containing '..' is refused before the lookup, even if a table entry would match it.
  if (path.find("..") != std::string_view::npos) return nullptr;
  if (const EmbeddedFile* f = lookup(path)) return f;
  // With no slash rfind gives npos and npos + 1 wraps to 0, so the whole path is used; for
  // '/calls/42' last is '42', which has no dot and gets the page, while an absent '/app.js' gives
  // nullptr.
  std::string_view last = path.substr(path.rfind('/') + 1);
  if (last.find('.') == std::string_view::npos) return lookup("/index.html");
  return nullptr;
}

Result<std::string> decompress(const EmbeddedFile& file) {
  // The buffer is sized from the recorded size; any stream that fails or decodes to another length
  // is reported as damaged.
  std::string out(file.size, '\0');
  size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(file.compressed.size(), reinterpret_cast<const uint8_t*>(file.compressed.data()),
                                        &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return fail("Datei " + std::string(file.path) + " ist beschädigt");
  }
  return out;
}

}  // namespace tavrin
