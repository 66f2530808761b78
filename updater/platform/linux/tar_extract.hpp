#pragma once
// Unpacks the Linux update payload: a tar archive (ustar, GNU or pax headers),
// optionally gzip-compressed, of the program's installed tree. Only regular
// files, folders and relative symbolic links that stay inside the tree are
// accepted; anything else fails the whole unpack.
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.hpp"

namespace tavrin::updater {

// `dest` must exist and be empty. Files are synced to disk before success is
// reported, so a following rename publishes complete files only.
Result<void> extract_tar(std::span<const std::uint8_t> archive, const std::filesystem::path& dest);

}  // namespace tavrin::updater
