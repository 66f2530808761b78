#pragma once
// Test fixtures of the updater: a minisign key made at test time, tar
// archives built in memory, a temporary folder, and an application handle
// that records what was emitted.
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_handle.hpp"

namespace tavrin::updater::testing {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes_of(std::string_view text);
std::string base64(std::string_view text);

// A fresh Ed25519 key pair with a random key id; the secret key never leaves memory.
class TestKey {
 public:
  TestKey();
  // The key as the build setting carries it: Base64 of the two-line key file.
  std::string configured() const;
  // The text of a .minisig file for `data`.
  std::string signature_file(const Bytes& data, bool prehashed = true,
                             const std::string& trusted_comment = "timestamp:1760000000\tfile:payload") const;
  // What the feed carries: Base64 of that text.
  std::string feed_signature(const Bytes& data, bool prehashed = true) const { return base64(signature_file(data, prehashed)); }
  const std::array<std::uint8_t, 8>& key_id() const { return id_; }

 private:
  std::array<std::uint8_t, 8> id_{};
  std::array<std::uint8_t, 32> pk_{};
  std::array<std::uint8_t, 64> sk_{};
};

struct TarEntry {
  std::string path;
  std::string content;  // file data, or the link target for links
  char type = '0';      // '0' file, '5' folder, '2' symbolic or '1' hard link, anything else as given
  unsigned mode = 0644;
};
// A ustar archive; names longer than 100 characters get a GNU long-name record.
Bytes make_tar(const std::vector<TarEntry>& entries);
Bytes gzip(const Bytes& data);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// <root>/versions/<version>/Orvo-Tavrin (a script that prints its version),
// <root>/current -> versions/<version>. Returns the program path.
std::filesystem::path make_update_tree(const std::filesystem::path& root, const std::string& version);
// The text of the program file of a tree's version (a shell script).
std::string program_script(const std::string& version);
std::string read_file(const std::filesystem::path& p);

class RecordingApp final : public AppHandle {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };
  std::uint64_t emit_event(std::string_view event, const nlohmann::json& payload) override;
  bool wait_delivered(std::uint64_t seq, std::chrono::milliseconds timeout) override;
  void show_main_window() override {}
  void post(std::function<void()> task) override { task(); }

  std::vector<Event> events() const;
  // Acts like a page that is busy: nothing emitted counts as handled.
  void set_page_stalled(bool stalled);

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  bool stalled_ = false;
};

}  // namespace tavrin::updater::testing
