#pragma once
// One still picture from a camera as a data: URL, fetched afresh on every call.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace tavrin::camera {

struct SnapshotOptions {
  std::chrono::milliseconds timeout{4000};  // the whole exchange, body included
  std::size_t max_bytes = 5'000'000;        // a longer body is cut, not refused
};

Result<std::string> fetch_snapshot(const std::string& url, const SnapshotOptions& options = {});

}  // namespace tavrin::camera
