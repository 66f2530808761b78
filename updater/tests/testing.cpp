/*
 * Builds the fixtures the updater tests run on. A minisign-format key pair and its signature files
 * are made with libsodium. ustar archives are assembled in memory and gzip-compressed with zlib.
 * Also here are a temporary folder that is deleted with its owner, a versioned program tree with a
 * current link, and an AppHandle that records what is emitted. TestKey's constructor initialises
 * libsodium and creates the keys, so the signing helpers depend on it having run. make_tar's
 * output is meant for gzip, which gives the .tar.gz bytes a feed points at.
 */
#include "testing.hpp"

#include <sodium.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::updater::testing {
namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string base64(std::string_view text) {
  // sodium_base64_encoded_len counts the trailing NUL, so 3 input bytes give a buffer of 5: four
  // characters plus the terminator.
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // Cuts the string at that NUL so it holds only the Base64 characters.
  out.resize(std::strlen(out.c_str()));
  return out;
}

namespace {

std::string b64(const std::uint8_t* p, std::size_t n) { return base64({reinterpret_cast<const char*>(p), n}); }

// Writes the 8 id bytes as uppercase hex from the last byte to the first, so id bytes 01 02 … 08
// print as 0807060504030201.
std::string hex_id(const std::array<std::uint8_t, 8>& id) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = id.size(); i-- > 0;) {
    s += kHex[id[i] >> 4];
    s += kHex[id[i] & 15];
  }
  return s;
}

}  // namespace

TestKey::TestKey() {
  // libsodium has to be initialised before keys or random bytes are made; failure throws instead
  // of leaving an unusable key.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  crypto_sign_keypair(pk_.data(), sk_.data());
  randombytes_buf(id_.data(), id_.size());
}

std::string TestKey::configured() const {
  // The key body is the bytes E and d, the 8-byte key id and the 32-byte public key. It is
  // Base64-encoded under a comment line naming the id in hex, and the two-line text is
  // Base64-encoded again.
  std::vector<std::uint8_t> raw{'E', 'd'};
  raw.insert(raw.end(), id_.begin(), id_.end());
  raw.insert(raw.end(), pk_.begin(), pk_.end());
  std::string text = "untrusted comment: minisign public key " + hex_id(id_) + "\n" + b64(raw.data(), raw.size()) + "\n";
  return base64(text);
}

std::string TestKey::signature_file(const Bytes& data, bool prehashed, const std::string& trusted_comment) const {
  std::array<std::uint8_t, 64> sig{};
  // With prehashed the Ed25519 signature covers a 64-byte BLAKE2b hash of the data and the line is
  // tagged ED; otherwise it signs the raw data and is tagged Ed.
  if (prehashed) {
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), sk_.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), sk_.data());
  }
  std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), id_.begin(), id_.end());
  line.insert(line.end(), sig.begin(), sig.end());
  // The global signature signs the 64 signature bytes followed by the trusted comment, so changing
  // either the signature or the comment breaks it.
  std::vector<std::uint8_t> bound(sig.begin(), sig.end());
  bound.insert(bound.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, bound.data(), bound.size(), sk_.data());
  return "untrusted comment: signature from minisign secret key\n" + b64(line.data(), line.size()) +
         "\ntrusted comment: " + trusted_comment + "\n" + b64(global.data(), global.size()) + "\n";
}

namespace {

// Fills len bytes with len-1 zero-padded octal digits and a closing NUL; len 8 and mode 0644 give
// 0000644 then NUL. Higher digits that do not fit are dropped.
void put_octal(std::uint8_t* h, std::size_t off, std::size_t len, std::uint64_t v) {
  std::string s(len - 1, '0');
  for (std::size_t i = len - 1; i-- > 0; v /= 8) s[i] = static_cast<char>('0' + v % 8);
  std::memcpy(h + off, s.data(), s.size());
  h[off + len - 1] = 0;
}

void put_header(Bytes& out, const std::string& name, char type, unsigned mode, std::uint64_t size,
                const std::string& link) {
  // Fields sit at fixed ustar offsets; name and link are cut to 100 bytes, uid and gid are zero,
  // and the modification time is the same fixed number the default trusted comment carries.
  std::uint8_t h[512] = {};
  std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 100));
  put_octal(h, 100, 8, mode);
  put_octal(h, 108, 8, 0);
  put_octal(h, 116, 8, 0);
  put_octal(h, 124, 12, size);
  put_octal(h, 136, 12, 1760000000);
  h[156] = static_cast<std::uint8_t>(type);
  std::memcpy(h + 157, link.data(), std::min<std::size_t>(link.size(), 100));
  std::memcpy(h + 257, "ustar\0" "00", 8);
  // The checksum is summed with its own field counted as eight spaces, then stored as six octal
  // digits, a NUL and a space.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (auto b : h) sum += b;
  put_octal(h, 148, 7, sum);
  h[155] = ' ';
  out.insert(out.end(), h, h + 512);
}

void put_data(Bytes& out, std::string_view data) {
  out.insert(out.end(), data.begin(), data.end());
  // Pads with zeros to the next 512-byte boundary: 5 bytes appended at size 512 give 517, rounded
  // up to 1024.
  out.resize((out.size() + 511) / 512 * 512, 0);
}

}  // namespace

Bytes make_tar(const std::vector<TarEntry>& entries) {
  Bytes out;
  for (const auto& e : entries) {
    // A longer path first gets a GNU L record whose data is the full path plus its NUL, so size is
    // length + 1; the real header that follows still holds the first 100 characters.
    if (e.path.size() > 100) {
      put_header(out, "././@LongLink", 'L', 0, e.path.size() + 1, "");
      put_data(out, std::string_view(e.path.c_str(), e.path.size() + 1));
    }
    // Folders and links get size 0 and no data blocks; a link's content goes into the link-name
    // field instead.
    const bool is_link = e.type == '1' || e.type == '2';
    const bool has_data = e.type != '5' && !is_link;
    put_header(out, e.path, e.type, e.mode, has_data ? e.content.size() : 0, is_link ? e.content : "");
    if (has_data) put_data(out, e.content);
  }
  // Two zero blocks of 512 bytes mark the end of the archive.
  out.resize(out.size() + 1024, 0);
  return out;
}

Bytes gzip(const Bytes& data) {
  z_stream zs{};
  // Window bits 16 + MAX_WBITS make zlib write a gzip wrapper rather than a zlib one.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus slack leaves room for the whole output, so one Z_FINISH call can end the
  // stream.
  Bytes out(deflateBound(&zs, data.size()) + 64);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "tavrin-updater-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  fs::remove_all(path_, ec);
}

std::string program_script(const std::string& version) {
  return "#!/bin/sh\necho \"version " + version + " $*\"\n";
}

fs::path make_update_tree(const fs::path& root, const std::string& version) {
  fs::path dir = root / "versions" / version;
  fs::create_directories(dir);
  fs::path program = dir / "Orvo-Tavrin";
  std::ofstream(program) << program_script(version);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // The link holds the relative target versions/<version>, which resolves from root; it throws if
  // root/current already exists.
  fs::create_directory_symlink(fs::path("versions") / version, root / "current");
  return program;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::uint64_t RecordingApp::emit_event(std::string_view event, const nlohmann::json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), payload});
  // Returns the new count, so sequence numbers start at 1 and follow emit order.
  return events_.size();
}

bool RecordingApp::wait_delivered(std::uint64_t seq, std::chrono::milliseconds) {
  std::lock_guard lock(mutex_);
  // Sequence 0 always counts as delivered, any other only while the page is not stalled; the
  // answer comes at once.
  return seq == 0 || !stalled_;
}

std::vector<RecordingApp::Event> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so tests can read while other threads emit.
  return events_;
}

void RecordingApp::set_page_stalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
}

}  // namespace tavrin::updater::testing
