/*
 * Reads minisign key and signature files, each wrapped as a whole in Base64, and checks data
 * against them with libsodium. Both parsers decode the outer Base64 with whitespace ignored and
 * split the text into lines. They then decode the inner key or signature line strictly, checking
 * its two-byte algorithm tag and exact length. verify requires the signature's key id to match the
 * key, checks the file signature over the data or its BLAKE2b hash, and then checks the global
 * signature over the file signature followed by the trusted comment.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tavrin::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSigLen = crypto_sign_BYTES;  // 64

bool sodium_ready() {
  // A function-local static, so sodium_init runs once and later calls reuse its result.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard Base64 (with padding). `ignore` lists characters skipped
// anywhere, for text that was wrapped.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text, const char* ignore = nullptr) {
  // Every 4 characters decode to at most 3 bytes, plus some slack. For example, 88 characters get
  // 69 bytes, and len then trims the vector to what was decoded.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A trailing newline adds no empty last line: "a\r\nb\n" gives "a" and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are written last to first, so bytes 01 02 … 08 print as "0807060504030201".
  for (std::size_t i = id.size(); i-- > 0;) {
    out += kHex[id[i] >> 4];
    out += kHex[id[i] & 0xF];
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view configured) {
  if (!sodium_ready()) return fail("Signaturprüfung nicht verfügbar (libsodium)");
  if (configured.empty()) return fail("Kein öffentlicher Update-Schlüssel eingebaut: Updates werden nicht installiert");
  constexpr std::string_view kBad = "Öffentlicher Update-Schlüssel ist ungültig";
  auto text = from_base64(configured, " \t\r\n");
  if (!text) return fail(std::string(kBad) + " (kein Base64)");
  auto lines = lines_of(as_text(*text));
  if (lines.size() < 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) {
    return fail(std::string(kBad) + " (keine Minisign-Schlüsseldatei)");
  }
  auto raw = from_base64(lines[1]);
  // A key line holds 42 bytes: the 2-byte "Ed" tag, the 8-byte key id and the 32-byte Ed25519 key.
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return fail(std::string(kBad) + " (Schlüsselzeile)");
  }
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Result<SignatureInfo> verify(const PublicKey& key, std::span<const std::uint8_t> data, std::string_view signature_base64) {
  if (!sodium_ready()) return fail("Signaturprüfung nicht verfügbar (libsodium)");
  auto file = from_base64(signature_base64, " \t\r\n");
  if (!file) return fail("Signatur des Updates ist kein gültiges Base64");
  auto lines = lines_of(as_text(*file));
  // The first line must be the untrusted comment, the second the signature, the third the trusted
  // comment and the fourth the global signature. Only the comment prefixes are checked, and any
  // lines after the fourth are ignored.
  if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return fail("Signatur des Updates ist unvollständig oder keine Minisign-Signatur");
  }
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // The signature line is 74 bytes (tag, key id and 64-byte signature); the global signature is a
  // bare 64 bytes.
  if (!sig || sig->size() != 2 + 8 + kSigLen || !global || global->size() != kSigLen) {
    return fail("Signatur des Updates ist unvollständig oder beschädigt");
  }
  SignatureInfo info;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    info.prehashed = true;
  } else if (!((*sig)[0] == 'E' && (*sig)[1] == 'd')) {
    return fail("Signaturverfahren des Updates wird nicht unterstützt");
  }
  std::array<std::uint8_t, 8> id{};
  std::copy_n(sig->begin() + 2, 8, id.begin());
  if (id != key.key_id) {
    return fail("Update ist mit einem fremden Schlüssel signiert (Schlüssel-ID " + key_id_text(id) + ", erwartet " +
                key_id_text(key.key_id) + ")");
  }
  const std::uint8_t* signature = sig->data() + 10;

  int checked;
  if (info.prehashed) {
    // crypto_generichash is BLAKE2b. With the maximum 64-byte output and no key, it gives the hash
    // that "ED" signatures sign.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return fail("Signatur des Updates passt nicht zur heruntergeladenen Datei");

  info.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  // The global signature covers the 64 signature bytes followed by the trusted comment text.
  // Editing the comment, or pairing it with another signature, therefore fails here.
  std::vector<std::uint8_t> bound(signature, signature + kSigLen);
  bound.insert(bound.end(), info.trusted_comment.begin(), info.trusted_comment.end());
  if (crypto_sign_verify_detached(global->data(), bound.data(), bound.size(), key.key.data()) != 0) {
    return fail("Vertrauenswürdiger Kommentar der Update-Signatur wurde verändert");
  }
  return info;
}

}  // namespace tavrin::updater
