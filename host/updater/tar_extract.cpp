/*
 * Unpacks a tar archive held in memory, plain or gzip-compressed, into a destination folder.
 * extract_tar picks a Reader from the gzip magic bytes. Extractor::run then pulls 512-byte headers
 * and entry data from that Reader strictly in sequence, so each entry's data and padding must be
 * consumed before the next header is read. GNU long-name and pax headers are kept as pending
 * overrides that apply only to the entry right after them. Paths are cleaned, symlink targets must
 * stay inside the tree, and the sets of created directories and links drive the later path checks
 * and the final fsync of the directories.
 */
#include "tar_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBlock = 512;
// Upper bound for the data of a long-name or pax header, which is read whole into memory; a larger
// one fails the extraction.
constexpr std::size_t kMaxMetaRecord = 1 << 20;  // long names and pax records

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Sequential bytes of the archive, decompressed when it is gzip.
class Reader {
 public:
  virtual ~Reader() = default;
  // Fills `n` bytes unless the input ends first; returns how many were read.
  virtual Result<std::size_t> read(std::uint8_t* out, std::size_t n) = 0;
};

// Serves bytes straight from the span; a read near the end returns only what is left, and 0 once
// everything is consumed.
class PlainReader final : public Reader {
 public:
  explicit PlainReader(std::span<const std::uint8_t> in) : in_(in) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t n) override {
    std::size_t k = std::min(n, in_.size() - pos_);
    std::memcpy(out, in_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

class GzipReader final : public Reader {
 public:
  // 16 + MAX_WBITS makes zlib expect a gzip wrapper; avail_in is a uInt, so input above UINT32_MAX
  // leaves ok_ false and every read fails.
  explicit GzipReader(std::span<const std::uint8_t> in) {
    zs_.next_in = const_cast<Bytef*>(in.data());
    zs_.avail_in = static_cast<uInt>(in.size());
    ok_ = in.size() <= UINT32_MAX && inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipReader() override {
    if (ok_) inflateEnd(&zs_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Inflates straight into the caller's buffer until n bytes are out or the stream has ended; done
  // is recomputed from avail_out after each inflate call.
  Result<std::size_t> read(std::uint8_t* out, std::size_t n) override {
    if (!ok_) return fail("Update-Paket: gzip-Daten nicht lesbar");
    std::size_t done = 0;
    while (done < n && !ended_) {
      zs_.next_out = out + done;
      zs_.avail_out = static_cast<uInt>(n - done);
      int rc = inflate(&zs_, Z_NO_FLUSH);
      done = n - zs_.avail_out;
      // After one member ends, leftover input means another member follows, so the state is reset
      // to continue with it; with no input left the stream is over and later reads return 0.
      if (rc == Z_STREAM_END) {
        // Concatenated gzip members form one stream.
        if (zs_.avail_in == 0 || inflateReset(&zs_) != Z_OK) ended_ = true;
      } else if (rc != Z_OK) {
        return fail("Update-Paket: gzip-Daten beschädigt");
      } else if (zs_.avail_in == 0 && zs_.avail_out != 0) {
        // Z_OK with all input used and output room left means the data stopped before the member's
        // end.
        return fail("Update-Paket: gzip-Daten unvollständig");
      }
    }
    return done;
  }

 private:
  z_stream zs_{};
  bool ok_ = false;
  bool ended_ = false;
};

// Turns a short read into an error, so callers get exactly n bytes or a failure.
Result<void> read_exact(Reader& r, std::uint8_t* out, std::size_t n) {
  auto got = r.read(out, n);
  if (!got.ok()) return fail(got.error());
  if (got.value() != n) return fail("Update-Paket ist unvollständig");
  return {};
}

// Discards n bytes through a 4096-byte buffer; input that ends first fails.
Result<void> skip(Reader& r, std::uint64_t n) {
  std::uint8_t buf[4096];
  while (n > 0) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeof buf));
    if (auto s = read_exact(r, buf, k); !s.ok()) return s;
    n -= k;
  }
  return {};
}

// A header text field may fill its whole width without a terminating NUL; strnlen caps it at len.
std::string field(const std::uint8_t* h, std::size_t off, std::size_t len) {
  const char* p = reinterpret_cast<const char*>(h + off);
  return std::string(p, strnlen(p, len));
}

// Octal text, or GNU base-256 when the top bit of the first byte is set.
std::optional<std::uint64_t> number(const std::uint8_t* h, std::size_t off, std::size_t len) {
  const std::uint8_t* p = h + off;
  std::uint64_t v = 0;
  // Base-256 form: only a first byte of exactly 0x80 is accepted, the other len-1 bytes are read
  // big-endian, and the v >> 56 test refuses a value that would lose bits in the next shift.
  if (p[0] & 0x80) {
    if (p[0] != 0x80) return std::nullopt;  // negative or beyond 64 bits
    for (std::size_t i = 1; i < len; ++i) {
      if (v >> 56) return std::nullopt;
      v = (v << 8) | p[i];
    }
    return v;
  }
  // Octal form: leading blanks, then digits, then only blanks or NULs, e.g. "0000644\0" gives 420;
  // at least one digit is required and v >> 61 stops a shift that would overflow.
  std::size_t i = 0;
  while (i < len && p[i] == ' ') ++i;
  bool any = false;
  for (; i < len && p[i] >= '0' && p[i] <= '7'; ++i) {
    if (v >> 61) return std::nullopt;
    v = v * 8 + (p[i] - '0');
    any = true;
  }
  for (; i < len; ++i)
    if (p[i] != ' ' && p[i] != '\0') return std::nullopt;
  if (!any) return std::nullopt;
  return v;
}

// The stored sum covers all 512 header bytes as unsigned values, with the 8-byte checksum field
// itself counted as eight blanks (8 × 32 = 256).
bool checksum_ok(const std::uint8_t* h) {
  auto stored = number(h, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum == *stored;
}

// "a/./b/" -> "a/b"; absolute paths and ".." are refused (nullopt). "" for the root.
std::optional<std::string> clean_path(const std::string& raw) {
  // Each "/"-separated part is taken in turn; empty parts and "." are dropped, so "x//y/." becomes
  // "x/y".
  if (raw.empty() || raw[0] == '/') return std::nullopt;
  std::string out;
  std::size_t start = 0;
  // The <= lets the loop see the part after a trailing slash, which is empty and dropped.
  while (start <= raw.size()) {
    std::size_t end = raw.find('/', start);
    if (end == std::string::npos) end = raw.size();
    std::string part = raw.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// Does `target`, taken relative to the folder of the link at `link`, stay inside the tree?
bool link_stays_inside(const std::string& link, const std::string& target) {
  if (target.empty() || target[0] == '/') return false;
  // depth starts as the number of folders the link's own folder lies below the root: "a/b" gives
  // 1. Each ".." steps up and each other part down, checked at every step, so for that link "../x"
  // ends at 0 and passes while "../../x" and "x/../../../y" reach -1 and are refused.
  int depth = 0;
  for (char c : link) depth += c == '/';
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    std::string part = target.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

// pax extended header records: "<len> <key>=<value>\n".
void apply_pax(const std::string& records, std::string& path, std::string& linkpath) {
  // The length counts the whole record, its digits, blank and newline included: "20
  // path=dir/file.tx\n" is 20 bytes. A malformed record ends parsing and keeps the values taken
  // from earlier records; unknown keys are ignored.
  std::size_t pos = 0;
  while (pos < records.size()) {
    std::size_t space = records.find(' ', pos);
    if (space == std::string::npos) return;
    std::size_t len = 0;
    for (std::size_t i = pos; i < space; ++i) {
      if (records[i] < '0' || records[i] > '9') return;
      len = len * 10 + static_cast<std::size_t>(records[i] - '0');
      // Checked inside the loop so that a long run of digits cannot overflow len.
      if (len > records.size()) return;
    }
    if (len == 0 || pos + len > records.size() || records[pos + len - 1] != '\n') return;
    std::string kv = records.substr(space + 1, pos + len - 1 - (space + 1));
    std::size_t eq = kv.find('=');
    if (eq != std::string::npos) {
      std::string key = kv.substr(0, eq);
      if (key == "path") path = kv.substr(eq + 1);
      if (key == "linkpath") linkpath = kv.substr(eq + 1);
    }
    pos += len;
  }
}

class Extractor {
 public:
  Extractor(Reader& reader, fs::path dest) : r_(reader), dest_(std::move(dest)) {}

  Result<void> run() {
    // Overrides collected from metadata headers; they are cleared after each real entry, so each
    // affects only the entry directly after it.
    std::string long_name, long_link, pax_path, pax_link;
    std::uint8_t h[kBlock];
    for (;;) {
      auto got = r_.read(h, kBlock);
      if (!got.ok()) return fail(got.error());
      if (got.value() == 0) break;  // no end blocks: tolerated
      if (got.value() != kBlock) return fail("Update-Paket ist unvollständig");
      // An all-zero block is the end marker; nothing after it is read.
      if (std::all_of(h, h + kBlock, [](std::uint8_t b) { return b == 0; })) break;
      if (!checksum_ok(h)) return fail("Update-Paket ist kein gültiges tar-Archiv (Prüfsumme)");
      auto size = number(h, 124, 12);
      if (!size) return fail("Update-Paket: ungültige Größenangabe");
      const char type = static_cast<char>(h[156]);
      // Data occupies whole blocks: a size of 1000 gives padded 1024, so 24 bytes are skipped
      // after the data.
      const std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;

      // 'g' (pax global) data is read and dropped; from 'x' data only the path and linkpath keys
      // are used.
      if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
        if (*size > kMaxMetaRecord) return fail("Update-Paket: Kopfdaten zu groß");
        std::string data(static_cast<std::size_t>(*size), '\0');
        if (auto s = read_exact(r_, reinterpret_cast<std::uint8_t*>(data.data()), data.size()); !s.ok()) return s;
        if (auto s = skip(r_, padded - *size); !s.ok()) return s;
        // c_str() cuts the name at its first NUL, dropping a terminator stored inside the data.
        if (type == 'L') long_name = std::string(data.c_str());
        if (type == 'K') long_link = std::string(data.c_str());
        if (type == 'x') apply_pax(data, pax_path, pax_link);
        continue;
      }

      std::string name = field(h, 0, 100);
      // The prefix field is used only with this exact magic; with any other value the name field
      // stands alone.
      const bool posix_ustar = std::memcmp(h + 257, "ustar\0", 6) == 0;
      if (posix_ustar) {
        std::string prefix = field(h, 345, 155);
        if (!prefix.empty()) name = prefix + "/" + name;
      }
      std::string link = field(h, 157, 100);
      // Precedence: pax values beat GNU long names, which beat the header's own fields.
      if (!long_name.empty()) name = long_name;
      if (!long_link.empty()) link = long_link;
      if (!pax_path.empty()) name = pax_path;
      if (!pax_link.empty()) link = pax_link;
      long_name.clear();
      long_link.clear();
      pax_path.clear();
      pax_link.clear();

      auto path = clean_path(name);
      if (!path) return fail("Update-Paket: unzulässiger Pfad \"" + name + "\"");
      // Checked against the cleaned path, the form in which links_ stores paths.
      if (auto s = check_not_below_link(*path); !s.ok()) return s;
      // An unreadable mode field falls back to 0644 instead of failing.
      auto mode = number(h, 100, 8).value_or(0644);

      Result<void> step;
      switch (type) {
        // '0' and the old NUL type are regular files; '7' (contiguous) is written as a regular one
        // too.
        case '0':
        case '\0':
        case '7':
          if (path->empty()) return fail("Update-Paket: Datei ohne Namen");
          step = write_file(*path, *size, static_cast<mode_t>(mode));
          break;
        // A directory's size is normally 0; any data it declares is skipped.
        case '5':
          step = make_dir(*path);
          if (step.ok()) step = skip(r_, *size);
          break;
        case '2':
          // The target is checked before the link is made; once made, its path goes into links_ so
          // no later entry may pass through it.
          if (path->empty() || !link_stays_inside(*path, link)) {
            return fail("Update-Paket: Verknüpfung \"" + name + "\" zeigt aus dem Programmordner");
          }
          step = make_link(*path, link);
          if (step.ok()) step = skip(r_, *size);
          break;
        default:
          return fail("Update-Paket: Eintrag \"" + name + "\" hat eine nicht unterstützte Art ('" + std::string(1, type) +
                      "')");
      }
      if (!step.ok()) return step;
      // Consumes the padding up to the next 512-byte boundary after each entry's data.
      if (auto s = skip(r_, padded - *size); !s.ok()) return s;
    }
    // Reached only when every entry succeeded; an earlier failure returns without syncing.
    return sync_dirs();
  }

 private:
  // The folder is fresh, so the only links in it are the archive's own; going
  // through one could lead outside.
  Result<void> check_not_below_link(const std::string& path) {
    // Only paths strictly below a link match: with link "lnk", "lnk/file" is refused, while "lnk"
    // itself and "lnkx/file" pass because the character after the prefix must be "/".
    for (const auto& l : links_) {
      if (path.size() > l.size() && path.compare(0, l.size(), l) == 0 && path[l.size()] == '/') {
        return fail("Update-Paket: Pfad \"" + path + "\" führt durch eine Verknüpfung");
      }
    }
    return {};
  }

  Result<void> make_parents(const std::string& path) {
    // Creates each ancestor in order: "a/b/c" makes "a", then "a/b".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (auto s = make_dir(path.substr(0, slash)); !s.ok()) return s;
    }
    return {};
  }

  Result<void> make_dir(const std::string& path) {
    if (path.empty()) return {};
    // dirs_ both avoids repeat work and lists the directories sync_dirs flushes; the path is
    // inserted before its parents are made, and a second call for it returns at once.
    if (!dirs_.insert(path).second) return {};
    if (auto s = make_parents(path); !s.ok()) return s;
    fs::path p = dest_ / path;
    if (::mkdir(p.c_str(), 0755) != 0) {
      struct stat st {};
      // An existing entry is accepted only when lstat shows a real directory; a symlink in its
      // place fails, since lstat does not follow it.
      if (errno != EEXIST || ::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(os_error(p.string()));
    }
    return {};
  }

  Result<void> make_link(const std::string& path, const std::string& target) {
    if (auto s = make_parents(path); !s.ok()) return s;
    fs::path p = dest_ / path;
    // The target text is stored verbatim; the path is recorded in links_ only after creation
    // succeeds.
    if (::symlink(target.c_str(), p.c_str()) != 0) return fail(os_error(p.string()));
    links_.insert(path);
    return {};
  }

  Result<void> write_file(const std::string& path, std::uint64_t size, mode_t mode) {
    if (auto s = make_parents(path); !s.ok()) return s;
    fs::path p = dest_ / path;
    // Group and others never get write access; set-id bits are dropped.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode & 0755);
    if (fd < 0) return fail(os_error(p.string()));
    // Closes the descriptor on every return, the failure paths below included.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    std::vector<std::uint8_t> buf(64 * 1024);
    while (size > 0) {
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
      if (auto s = read_exact(r_, buf.data(), k); !s.ok()) return s;
      for (std::size_t off = 0; off < k;) {
        ssize_t w = ::write(fd, buf.data() + off, k - off);
        if (w < 0) {
          // An interrupted write is retried; after a partial one the loop continues from off.
          if (errno == EINTR) continue;
          return fail(os_error(p.string()));
        }
        off += static_cast<std::size_t>(w);
      }
      size -= k;
    }
    // fchmod sets the bits again because the umask may have reduced open's mode; fsync makes the
    // content durable before success is reported.
    if (::fchmod(fd, mode & 0755) != 0 || ::fsync(fd) != 0) return fail(os_error(p.string()));
    return {};
  }

  Result<void> sync_dirs() {
    // The destination itself plus every directory made, each opened and fsynced so that their new
    // entries persist; the first failure ends it.
    std::vector<fs::path> all{dest_};
    for (const auto& d : dirs_) all.push_back(dest_ / d);
    for (const auto& d : all) {
      int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return fail(os_error(d.string()));
      int rc = ::fsync(fd);
      ::close(fd);
      if (rc != 0) return fail(os_error(d.string()));
    }
    return {};
  }

  Reader& r_;
  fs::path dest_;
  std::set<std::string> dirs_;
  std::set<std::string> links_;
};

}  // namespace

Result<void> extract_tar(std::span<const std::uint8_t> archive, const fs::path& dest) {
  std::unique_ptr<Reader> reader;
  // 0x1f 0x8b is the gzip magic; any other input, an empty one included, is read as plain tar.
  if (archive.size() >= 2 && archive[0] == 0x1f && archive[1] == 0x8b) {
    reader = std::make_unique<GzipReader>(archive);
  } else {
    reader = std::make_unique<PlainReader>(archive);
  }
  // reader must outlive x, which holds only a reference to it.
  Extractor x(*reader, dest);
  return x.run();
}

}  // namespace tavrin::updater
