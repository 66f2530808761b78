// The feed, the configured key and the signature file: every text the
// updater reads from outside before anything is downloaded or installed.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/feed.hpp"
#include "updater/minisign.hpp"

namespace {

// The key pair is made at run time and its secret half is dropped, so verify gets a well-formed
// key while the fuzz input supplies every signature.
tavrin::updater::PublicKey fuzz_key() {
  tavrin::updater::PublicKey key;
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  if (sodium_init() >= 0) crypto_sign_keypair(key.key.data(), sk);
  return key;
}

std::string base64(std::string_view text) {
  // The encoded length counts a terminating NUL, which the resize below drops.
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the key pair is made once per process rather than once per input.
  static const tavrin::updater::PublicKey key = fuzz_key();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tavrin::updater::parse_feed(text, "linux-x86_64");
  (void)tavrin::updater::parse_public_key(text);
  (void)tavrin::updater::parse_public_key(base64(text));
  // The payload is fixed, so the input varies only the signature text, both raw and wrapped in
  // Base64 as the feed carries it.
  const std::uint8_t payload[] = {'p', 'a', 'y', 'l', 'o', 'a', 'd'};
  (void)tavrin::updater::verify(key, payload, text);
  (void)tavrin::updater::verify(key, payload, base64(text));
  return 0;
}
