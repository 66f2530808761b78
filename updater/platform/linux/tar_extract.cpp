// Reading and writing go through libarchive; which entries may be written is
// decided here first, since the payload's rules are narrower than any
// extraction flag: libarchive's secure-extraction flags stay on underneath as
// a second line.
#include "tar_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A tar header is known by its checksum: whatever libarchive cannot take for
// one (a foreign format, a damaged header) is "not a valid tar archive";
// everything else it reports is a cut-off or corrupt stream. libarchive marks
// format errors with EILSEQ on POSIX systems.
std::string read_error(archive* in, int status) {
  const char* raw = archive_error_string(in);
  const std::string detail = raw != nullptr ? raw : "unbekannter Fehler";
  if (status == ARCHIVE_RETRY || archive_errno(in) == EILSEQ) {
    return "Update-Paket ist kein gültiges tar-Archiv (Kopf, Prüfsumme oder Format): " + detail;
  }
  return "Update-Paket ist unvollständig oder beschädigt: " + detail;
}

// "a/./b/" -> "a/b"; absolute paths and ".." are refused (nullopt). "" for the root.
std::optional<std::string> clean_path(const std::string& raw) {
  if (raw.empty() || raw[0] == '/') return std::nullopt;
  std::string out;
  std::size_t start = 0;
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

class Extractor {
 public:
  Extractor(archive* in, archive* out, fs::path dest) : in_(in), out_(out), dest_(std::move(dest)) {}

  Result<void> run() {
    for (;;) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(in_, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail(read_error(in_, status));
      TRY(unpack(entry));
    }
    if (archive_write_close(out_) != ARCHIVE_OK) return fail(write_error(dest_));
    return sync_all();
  }

 private:
  Result<void> unpack(archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    const auto path = clean_path(name);
    if (!path) return fail("Update-Paket: unzulässiger Pfad \"" + name + "\"");
    TRY(check_not_below_link(*path));
    if (links_.count(*path) != 0) {
      // Replacing the archive's own link would let a later entry decide
      // what an earlier one pointed at.
      return fail((dest_ / *path).string() + ": ist schon eine Verknüpfung des Pakets");
    }

    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)) {
      return fail("Update-Paket: Eintrag \"" + name + "\" hat eine nicht unterstützte Art (" + kind_of(entry) + ")");
    }
    if (path->empty()) {
      if (type == AE_IFDIR) return {};  // the tree's own folder exists already
      return fail("Update-Paket: Eintrag \"" + name + "\" ohne Namen");
    }
    note_parents(*path);
    if (type == AE_IFDIR) dirs_.insert(*path);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(*path, target)) {
        return fail("Update-Paket: Verknüpfung \"" + name + "\" zeigt aus dem Programmordner");
      }
      links_.insert(*path);
    }
    if (type == AE_IFREG) files_.insert(*path);

    // Group and others never get write access; set-id and sticky bits are
    // dropped; folders are always 0755. Owner, times, ACLs and extended
    // attributes of the archive are not restored.
    archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : archive_entry_perm(entry) & 0755);
    const fs::path target = dest_ / *path;
    archive_entry_set_pathname(entry, target.c_str());

    if (archive_write_header(out_, entry) != ARCHIVE_OK) return fail(write_error(target));
    if (type == AE_IFREG) TRY(copy_data(target));
    if (archive_write_finish_entry(out_) != ARCHIVE_OK) return fail(write_error(target));
    return {};
  }

  Result<void> copy_data(const fs::path& target) {
    for (;;) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(in_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) return {};
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail(read_error(in_, status));
      if (archive_write_data_block(out_, block, size, offset) != ARCHIVE_OK) return fail(write_error(target));
    }
  }

  std::string write_error(const fs::path& target) const {
    const char* raw = archive_error_string(out_);
    return target.string() + ": " + (raw != nullptr ? raw : "nicht schreibbar");
  }

  static std::string kind_of(archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr) return "harte Verknüpfung";
    switch (archive_entry_filetype(entry)) {
      case AE_IFCHR:
        return "Zeichengerät";
      case AE_IFBLK:
        return "Blockgerät";
      case AE_IFIFO:
        return "FIFO";
      case AE_IFSOCK:
        return "Socket";
      default:
        return "unbekannt";
    }
  }

  // The folder is fresh, so the only links in it are the archive's own; going
  // through one could lead outside.
  Result<void> check_not_below_link(const std::string& path) const {
    for (const auto& l : links_) {
      if (path.size() > l.size() && path.compare(0, l.size(), l) == 0 && path[l.size()] == '/') {
        return fail("Update-Paket: Pfad \"" + path + "\" führt durch eine Verknüpfung");
      }
    }
    return {};
  }

  // Every folder on the way to `path`, made by libarchive where the archive
  // has no entry of its own for it.
  void note_parents(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      dirs_.insert(path.substr(0, slash));
    }
  }

  // Folders get 0755 whatever the umask made of those created on the way;
  // then files and folders reach the disk before anyone publishes the tree.
  Result<void> sync_all() const {
    for (const auto& f : files_) TRY(sync_path(dest_ / f, O_RDONLY, false));
    for (const auto& d : dirs_) TRY(sync_path(dest_ / d, O_RDONLY | O_DIRECTORY, true));
    return sync_path(dest_, O_RDONLY | O_DIRECTORY, false);
  }

  static Result<void> sync_path(const fs::path& p, int flags, bool make_0755) {
    const int fd = ::open(p.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(os_error(p.string()));
    const bool ok = (!make_0755 || ::fchmod(fd, 0755) == 0) && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    if (!ok) return fail(os_error(p.string()));
    return {};
  }

  archive* in_;
  archive* out_;
  fs::path dest_;
  std::set<std::string> dirs_;
  std::set<std::string> files_;
  std::set<std::string> links_;
};

}  // namespace

Result<void> extract_tar(std::span<const std::uint8_t> data, const fs::path& dest) {
  // Entries are written by absolute path below the folder's real location, so
  // that no working directory is involved and no link on the way to it trips
  // the symlink check.
  std::error_code ec;
  const fs::path root = fs::canonical(dest, ec);
  if (ec) return fail(dest.string() + ": " + ec.message());

  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  if (!in || !out) return fail("Update-Paket: kein Speicher zum Entpacken");
  // tar alone, plain or gzip: no other format or filter is even looked at.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  const int opened = archive_read_open_memory(in.get(), data.data(), data.size());
  if (opened != ARCHIVE_OK) return fail(read_error(in.get(), opened));

  // Absolute paths are allowed through because every path handed over is one
  // built above; the archive's own absolute paths were refused before that.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  Extractor x(in.get(), out.get(), root);
  return x.run();
}

}  // namespace tavrin::updater
