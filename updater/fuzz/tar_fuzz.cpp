// The payload unpacker, on plain and gzip input, into a scratch folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "updater/platform/linux/tar_extract.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path base = [] {
    std::string t = (fs::temp_directory_path() / "tavrin-tar-fuzz-XXXXXX").string();
    return fs::path(::mkdtemp(t.data()));
  }();
  const fs::path dest = base / "tree";
  std::error_code ec;
  fs::remove_all(dest, ec);
  fs::create_directory(dest, ec);
  (void)tavrin::updater::extract_tar({data, size}, dest);
  // Whatever was accepted stays inside the scratch folder.
  for (auto it = fs::recursive_directory_iterator(dest, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) {
      auto target = fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()), ec);
      if (!ec && target.string().rfind(dest.string(), 0) != 0) __builtin_trap();
    }
  }
  fs::remove_all(dest, ec);
  return 0;
}
