/*
 * Tests parse_public_key and verify against signature files made by TestKey, in both the prehashed
 * and the legacy kind. Each case changes one line of a good signature file, or the data it signs,
 * and checks the error by a part of its text. The signature reaches verify as Base64 of the whole
 * file.
 */
#include <gtest/gtest.h>

#include "testing.hpp"
#include "updater/minisign.hpp"

namespace tavrin::updater {
namespace {

using testing::base64;
using testing::Bytes;
using testing::TestKey;

// Replaces line `n` (0-based) of a signature file.
std::string with_line(const std::string& file, int n, const std::string& line) {
  // Only lines ending in '\n' are kept. lines.at throws when `n` is beyond the last line.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(file.substr(start, nl - start));
  }
  lines.at(static_cast<std::size_t>(n)) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string line_of(const std::string& file, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

TEST(PublicKey, ReadsTheConfiguredForm) {
  TestKey key;
  // The configured key text has a fixed length of 152 characters.
  EXPECT_EQ(key.configured().size(), 152u);
  auto parsed = parse_public_key(key.configured());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().key_id, key.key_id());
}

TEST(PublicKey, RefusesWhatIsNoKey) {
  // An empty key has its own message, which says that updates will not be installed.
  EXPECT_EQ(parse_public_key("").error(), "Kein öffentlicher Update-Schlüssel eingebaut: Updates werden nicht installiert");
  // Each text is either not Base64 or decodes to something without the shape of a key file, such
  // as a single line, a key line that is too short, or a key line of the wrong length.
  for (const std::string& bad : {std::string("kein base64!"), base64("RWQ only one line"),
                                 base64("untrusted comment: minisign public key\nRWQAAAA=\n"),
                                 base64("untrusted comment: x\n" + base64(std::string(42, 'A')) + "\n")}) {
    auto r = parse_public_key(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(r.error().starts_with("Öffentlicher Update-Schlüssel ist ungültig")) << r.error();
  }
}

TEST(Signature, VerificationTable) {
  TestKey key;
  TestKey other;
  const Bytes data = testing::bytes_of("payload of version 0.2.0\n");
  const Bytes tampered = testing::bytes_of("payload of version 0.2.1\n");
  // The true argument asks for a prehashed signature, and false asks for the legacy kind.
  const std::string prehashed = key.signature_file(data, true);
  const std::string legacy = key.signature_file(data, false);

  std::string ours_line = line_of(prehashed, 1);

  struct Case {
    const char* label;
    std::string signature_base64;
    const Bytes* data;
    std::string error;  // empty: must verify
  };
  const std::string kMismatch = "Signatur des Updates passt nicht zur heruntergeladenen Datei";
  // A changed trusted comment and a global signature taken from another file fail the same check.
  // Turning a legacy signature into a prehashed one gives a mismatch, not a format error. A file
  // cut before its trusted comment and a signature line cut short get different messages.
  const std::vector<Case> cases = {
      {"good prehashed", base64(prehashed), &data, ""},
      {"good legacy", base64(legacy), &data, ""},
      {"tampered file, prehashed", base64(prehashed), &tampered, kMismatch},
      {"tampered file, legacy", base64(legacy), &tampered, kMismatch},
      {"tampered trusted comment", base64(with_line(prehashed, 2, "trusted comment: timestamp:1760000000\tfile:evil")),
       &data, "Vertrauenswürdiger Kommentar der Update-Signatur wurde verändert"},
      {"global signature of another file", base64(with_line(prehashed, 3, line_of(key.signature_file(tampered), 3))),
       &data, "Vertrauenswürdiger Kommentar der Update-Signatur wurde verändert"},
      {"signed with another key", base64(other.signature_file(data)), &data, "fremden Schlüssel"},
      {"legacy kind flipped to prehashed", base64(with_line(legacy, 1, "RU" + line_of(legacy, 1).substr(2))), &data,
       kMismatch},
      {"truncated after the signature line", base64(prehashed.substr(0, prehashed.find("trusted comment"))), &data,
       "Signatur des Updates ist unvollständig oder keine Minisign-Signatur"},
      {"truncated signature line", base64(with_line(prehashed, 1, ours_line.substr(0, 60))), &data,
       "Signatur des Updates ist unvollständig oder beschädigt"},
      {"empty", "", &data, "Signatur des Updates ist unvollständig oder keine Minisign-Signatur"},
      {"wrong Base64 outside", "%%" + base64(prehashed), &data, "Signatur des Updates ist kein gültiges Base64"},
      {"signature file not encoded", prehashed, &data, "Signatur des Updates ist kein gültiges Base64"},
      {"wrong Base64 inside", base64(with_line(prehashed, 1, "RUQ#" + ours_line.substr(4))), &data,
       "Signatur des Updates ist unvollständig oder beschädigt"},
  };
  auto pk = parse_public_key(key.configured());
  ASSERT_TRUE(pk.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // c.data points at the bytes to check, so one signature can be tried against both the signed
    // and the changed payload.
    auto r = verify(pk.value(), *c.data, c.signature_base64);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      // The error is matched as a part of the text, so "fremden Schlüssel" is enough to identify
      // the foreign-key case.
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }

  // A key that claims our id but is another key: the id alone must not pass.
  PublicKey impostor = parse_public_key(other.configured()).value();
  // The impostor carries our key id but other key bytes. The result is a mismatch, so verification
  // does not rest on the id alone.
  impostor.key_id = key.key_id();
  EXPECT_EQ(verify(impostor, data, base64(prehashed)).error(), kMismatch);
}

TEST(Signature, ReportsKindAndTrustedComment) {
  TestKey key;
  const Bytes data = testing::bytes_of("x");
  auto pk = parse_public_key(key.configured()).value();
  // The trusted comment comes back without its prefix, exactly as it was signed.
  auto pre = verify(pk, data, base64(key.signature_file(data, true, "timestamp:1\tfile:a.tar.gz")));
  ASSERT_TRUE(pre.ok());
  EXPECT_TRUE(pre.value().prehashed);
  EXPECT_EQ(pre.value().trusted_comment, "timestamp:1\tfile:a.tar.gz");
  // Windows line ends in the signature file are the same file.
  std::string crlf;
  // Every '\n' becomes "\r\n", and the legacy signature must still verify and be reported as
  // legacy.
  for (char c : key.signature_file(data, false)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto legacy = verify(pk, data, base64(crlf));
  ASSERT_TRUE(legacy.ok()) << legacy.error();
  EXPECT_FALSE(legacy.value().prehashed);
}

}  // namespace
}  // namespace tavrin::updater
