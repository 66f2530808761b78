#pragma once
// The release feed at "<service>/dl/latest.json":
//   {"version": "0.2.0", "notes": "...", "pub_date": "2026-10-01T08:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "<Base64 of the .minisig text>"}}}
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "version.hpp"

namespace tavrin::updater {

// This build's key in "platforms": operating system and processor.
std::string_view platform_key();

struct Release {
  std::string version_text;  // as the feed wrote it
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // the payload for this platform (http or https)
  std::string signature;  // Base64 of the minisign signature file
  nlohmann::json raw;     // the whole feed object
};

// The feed must be complete for `platform`; what is missing or of the wrong
// kind is named in the error.
Result<Release> parse_feed(std::string_view text, std::string_view platform);

}  // namespace tavrin::updater
