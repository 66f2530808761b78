/*
 * Installs a tar payload into the update tree the running program lives in and switches the
 * current link to it. install_payload finds the root from the program's path, holds a per-tree
 * file lock for the whole install, and clears staging folders left by earlier runs. It then
 * unpacks into a new staging folder and checks that the folder holds an executable program file.
 * The staging folder is renamed to a version name that clashes with neither the running nor the
 * linked version, a new link is renamed over current, and every other version folder is removed.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/identity.hpp"
#include "core/logging.hpp"
#include "tar_extract.hpp"
#include "updater/install.hpp"

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kStagingPrefix = ".staging-";

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool is_link(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void sync_dir(const fs::path& dir) {
  // Syncing the folder itself makes the renames inside it durable; open and fsync failures are
  // ignored.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string random_suffix() {
  unsigned char bytes[6];
  // 6 random bytes give a 12-character hex suffix, so two staging folders for one version get
  // different names.
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// One install at a time per tree, even across processes.
class TreeLock {
 public:
  explicit TreeLock(const fs::path& root) {
    const fs::path file = root / ".update.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = os_error(file.string());
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      error_ = "Ein anderes Update wird gerade installiert";
    }
  }
  ~TreeLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;
  // Empty when the lock is held.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) log_warn("[update] Alte Dateien konnten nicht entfernt werden: " + p.string() + ": " + ec.message());
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

// The folder name under `versions` that the link points to ("" when it points elsewhere).
std::string version_named_by(const fs::path& link, const fs::path& versions) {
  std::error_code ec;
  // canonical follows the whole link chain. For example, current -> versions/0.1.0 gives "0.1.0"
  // when the target's parent is the real versions folder.
  fs::path target = fs::canonical(link, ec);
  if (ec) return {};
  fs::path base = fs::canonical(versions, ec);
  if (ec || target.parent_path() != base) return {};
  return target.filename().string();
}

}  // namespace

fs::path update_root_of(const fs::path& program) {
  fs::path version_dir = program.parent_path();
  // For example, /r/versions/0.2.0/<program> gives root /r, provided /r/current is itself a
  // symlink (lstat does not follow it).
  if (version_dir.parent_path().filename() != "versions") return {};
  fs::path root = version_dir.parent_path().parent_path();
  return is_link(root / "current") ? root : fs::path();
}

Result<InstallOutcome> install_payload(const InstallRequest& request) {
  const fs::path root = update_root_of(request.program);
  if (root.empty()) {
    return fail("Das Programm läuft nicht aus einem Update-Verzeichnis (" + request.program.string() +
                "); das Update muss von Hand installiert werden");
  }
  TreeLock lock(root);
  if (!lock.error().empty()) return fail(lock.error());

  const fs::path versions = root / "versions";
  const fs::path current = root / "current";
  const std::string previous = version_named_by(current, versions);
  const std::string running = request.program.parent_path().filename().string();

  // What an interrupted install left behind.
  for (const auto& e : entries(versions)) {
    // Under the lock no other install can be writing a staging folder, so any staging folder found
    // here was left by an interrupted run.
    if (e.filename().string().starts_with(kStagingPrefix)) remove_quietly(e);
  }

  const fs::path staging = versions / (std::string(kStagingPrefix) + request.version + "-" + random_suffix());
  if (::mkdir(staging.c_str(), 0755) != 0) return fail(os_error(staging.string()));
  auto abandon = [&](std::string why) -> Result<InstallOutcome> {
    remove_quietly(staging);
    return fail(std::move(why));
  };

  if (auto r = extract_tar(request.payload, staging); !r.ok()) return abandon(r.error());
  struct stat st {};
  const fs::path staged_program = staging / std::string(kProgramName);
  if (::lstat(staged_program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return abandon("Update-Paket enthält kein ausführbares " + std::string(kProgramName));
  }

  // The running version and the one `current` names stay as they are.
  std::string name = request.version;
  // For example, installing 0.2.0 while 0.2.0 runs tries 0.2.0_2, and then 0.2.0_3 if current
  // already names 0.2.0_2.
  for (int n = 2; name == running || name == previous; ++n) {
    name = request.version + "_" + std::to_string(n);
  }
  const fs::path final_dir = versions / name;
  // symlink_status makes a dangling link with this name count as existing too, so it is cleared
  // before the rename.
  if (fs::exists(fs::symlink_status(final_dir))) remove_quietly(final_dir);
  if (::rename(staging.c_str(), final_dir.c_str()) != 0) return abandon(os_error(final_dir.string()));
  sync_dir(versions);

  const fs::path next_link = root / ".current.new";
  ::unlink(next_link.c_str());
  const fs::path target = fs::path("versions") / name;
  if (::symlink(target.c_str(), next_link.c_str()) != 0) {
    std::string why = os_error(next_link.string());
    remove_quietly(final_dir);
    return fail(why);
  }
  // rename replaces current in one step, so a start at any moment sees either the old target or
  // the new one.
  if (::rename(next_link.c_str(), current.c_str()) != 0) {
    std::string why = os_error(current.string());
    ::unlink(next_link.c_str());
    remove_quietly(final_dir);
    return fail(why);
  }
  sync_dir(root);

  // Older versions go; the previous one stays as a way back, and the running
  // one still has its files in use.
  for (const auto& e : entries(versions)) {
    const std::string n = e.filename().string();
    if (n == name || n == running || n == previous) continue;
    remove_quietly(e);
  }
  // The restart path goes through current, so a restart starts the new version. must_exit stays
  // false because no files of this process are overwritten.
  return InstallOutcome{current / std::string(kProgramName), false};
}

}  // namespace tavrin::updater
