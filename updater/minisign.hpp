#pragma once
// Minisign signatures, checked with libsodium. The public key is configured as
// Base64 of the two-line key file; the feed carries the signature file
// Base64-encoded as well. Both signature kinds are accepted: "ED" signs the
// BLAKE2b-512 hash of the file, legacy "Ed" signs the file itself. The global
// signature binds the trusted comment to the file signature and must hold too.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavrin::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key as configured: Base64 of "untrusted comment: ...\n<key line>\n".
Result<PublicKey> parse_public_key(std::string_view configured);

struct SignatureInfo {
  std::string trusted_comment;
  bool prehashed = false;
};

// Checks `data` against the signature file (Base64 of its text). Any fault
// (unreadable, other key, other data, altered comment) is an error.
Result<SignatureInfo> verify(const PublicKey& key, std::span<const std::uint8_t> data, std::string_view signature_base64);

// The key id the way minisign prints it (hex of the little-endian number).
std::string key_id_text(const std::array<std::uint8_t, 8>& id);

}  // namespace tavrin::updater
