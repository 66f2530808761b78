#pragma once
#include <string_view>

namespace tavrin::updater {

// The minisign public key set at build time (CMake cache TAVRIN_UPDATER_PUBKEY):
// Base64 of the two-line key file, 152 characters; empty when none was given.
std::string_view built_in_public_key();

}  // namespace tavrin::updater
