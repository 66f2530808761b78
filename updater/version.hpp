#pragma once
// Release versions as the feed writes them: MAJOR.MINOR.PATCH with an optional
// pre-release part ("-rc.1") and build metadata ("+abc"), ordered the semantic
// versioning way. A leading "v" is tolerated because release tags carry one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
};

std::optional<Version> parse_version(std::string_view text);

// "MAJOR.MINOR.PATCH[-PRE]": the form used for folder names (no build metadata).
std::string to_string(const Version& v);

// <0, 0, >0 like strcmp. Build metadata never takes part.
int compare(const Version& a, const Version& b);

}  // namespace tavrin::updater
