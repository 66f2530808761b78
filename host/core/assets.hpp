#pragma once
// The client's built files kept inside the program, brotli-compressed.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tavrin {

struct EmbeddedFile {
  std::string_view path;          // "/index.html"
  std::string_view content_type;
  std::string_view compressed;    // brotli stream
  std::size_t size = 0;           // size once decompressed
};

// The table generated at build time (one per program).
std::span<const EmbeddedFile> embedded_files();

// The file for a request path of the local origin. "/" is the page; a path
// without a file extension that names no file is a client route and also gets
// the page; anything else unknown is nullptr.
const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view path);

Result<std::string> decompress(const EmbeddedFile& file);

}  // namespace tavrin
