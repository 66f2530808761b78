/*
 * Tests extract_tar on archives made by make_tar, given as name, content, tar type flag and mode
 * ('5' folder, '0' file, '2' symbolic link, '1' hard link, '3' device). It also tests
 * install_payload on a tree made by make_update_tree with version 0.1.5 running. It checks what is
 * unpacked and with which modes, which entries are refused, and that a failed install leaves the
 * tree byte for byte as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing.hpp"
#include "updater/install.hpp"
#include "updater/platform/linux/tar_extract.hpp"

namespace tavrin::updater {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::make_tar;
using testing::TarEntry;
using testing::TempDir;

// lstat reports a link itself rather than its target. The mask keeps the permission and set-id
// bits.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Every path below `root` with its kind and content, to prove a tree unchanged.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Links are recorded by their target and not followed, so a link to a folder cannot loop or
  // duplicate entries.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      out[rel] = "/";
    } else {
      out[rel] = testing::read_file(it->path());
    }
  }
  return out;
}

TEST(Tar, UnpacksFilesFoldersAndLinks) {
  // The name is longer than the 100-byte name field of a ustar header, so the long-name header
  // forms are exercised.
  const std::string long_name = "share/" + std::string(120, 'n') + "/deep.txt";
  const Bytes tar = make_tar({
      {"./", "", '5', 0755},
      {"./Orvo-Tavrin", "#!/bin/sh\n", '0', 04775},  // set-id and group write are dropped
      {"lib/", "", '5', 0755},
      {"lib/libx.so.1.2", "ELF", '0', 0644},
      {"lib/libx.so.1", "libx.so.1.2", '2'},
      {"share/doc/README", "hallo", '0', 0600},  // parent folders made on demand
      {long_name, "lang", '0', 0644},
      {"share/up", "../lib/libx.so.1", '2'},
  });
  // The same tar must unpack identically plain and gzip-compressed.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "tar.gz" : "tar");
    TempDir dir;
    auto r = extract_tar(compressed ? testing::gzip(tar) : tar, dir.path());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(testing::read_file(dir.path() / "Orvo-Tavrin"), "#!/bin/sh\n");
    // 04775 arrives as 0755 because set-id and group write are dropped.
    EXPECT_EQ(mode_of(dir.path() / "Orvo-Tavrin"), 0755u);
    EXPECT_EQ(mode_of(dir.path() / "share/doc/README"), 0600u);
    EXPECT_EQ(fs::read_symlink(dir.path() / "lib/libx.so.1"), "libx.so.1.2");
    // share/up resolves through ../lib/libx.so.1 and then libx.so.1.2, so reading it yields "ELF".
    EXPECT_EQ(testing::read_file(dir.path() / "share/up"), "ELF");
    EXPECT_EQ(testing::read_file(dir.path() / long_name), "lang");
  }
}

TEST(Tar, RefusesWhatCouldEscapeOrIsBroken) {
  TempDir outside;
  const Bytes good = make_tar({{"Orvo-Tavrin", "x", '0', 0755}});
  Bytes bad_checksum = good;
  // Flipping one bit of the first header block makes its stored checksum wrong.
  bad_checksum[10] ^= 1;
  // 512 bytes is exactly one tar header block, so the archive ends where the file data should
  // begin.
  const Bytes truncated(good.begin(), good.begin() + 512);  // the header, then no data
  Bytes cut_gzip = testing::gzip(make_tar({{"a", std::string(5000, 'a'), '0', 0644}}));
  cut_gzip.resize(cut_gzip.size() / 2);
  struct Case {
    const char* label;
    Bytes archive;
    std::string error_part;
  };
  // "write through a link" is refused even though d points to "." and stays inside the tree. "file
  // over a link" is matched on the path in the message.
  const std::vector<Case> cases = {
      {"absolute path", make_tar({{"/tmp/x", "x"}}), "unzulässiger Pfad"},
      {"parent folder", make_tar({{"../x", "x"}}), "unzulässiger Pfad"},
      {"parent folder inside", make_tar({{"lib/../../x", "x"}}), "unzulässiger Pfad"},
      {"absolute link", make_tar({{"l", "/etc/passwd", '2'}}), "zeigt aus dem Programmordner"},
      {"link climbing out", make_tar({{"lib/l", "../../x", '2'}}), "zeigt aus dem Programmordner"},
      {"write through a link", make_tar({{"d", ".", '2'}, {"d/x", "x"}}), "führt durch eine Verknüpfung"},
      {"file over a link", make_tar({{"l", "x", '2'}, {"l", "data"}}), "/l: "},
      {"hard link", make_tar({{"a", "x"}, {"b", "a", '1'}}), "nicht unterstützte Art"},
      {"device", make_tar({{"dev", "", '3'}}), "nicht unterstützte Art"},
      {"bad checksum", bad_checksum, "Prüfsumme"},
      {"file data missing", truncated, "unvollständig"},
      {"gzip cut off", cut_gzip, "gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    auto r = extract_tar(c.archive, dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
  }
  // After all the refusals, nothing has appeared in the other folder, and no /tmp/x holds the
  // archive's content.
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists("/tmp/x") && testing::read_file("/tmp/x") == "x");
}

// Each test gets a fresh update tree whose running version is 0.1.5.
class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override { program_ = testing::make_update_tree(dir_.path(), "0.1.5"); }
  fs::path root() const { return dir_.path(); }
  std::string current() const { return fs::read_symlink(root() / "current").string(); }
  // Every install uses the fixture's program path; the version defaults to 0.2.0.
  Result<InstallOutcome> install(const Bytes& payload, const std::string& version = "0.2.0") {
    return install_payload({program_, version, payload});
  }

  TempDir dir_;
  fs::path program_;
};

// Gives a gzip payload with an executable program and a resource file; the version is written into
// both.
Bytes version_payload(const std::string& version) {
  return testing::gzip(make_tar({
      {"Orvo-Tavrin", testing::program_script(version), '0', 0755},
      {"resources/client.txt", "client " + version, '0', 0644},
  }));
}

TEST_F(InstallTree, SwitchesCurrentOnlyWhenTheNewVersionIsComplete) {
  // An earlier install that was interrupted while unpacking.
  fs::create_directories(root() / "versions/.staging-0.1.9-abc/resources");
  auto r = install(version_payload("0.2.0"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().program, root() / "current/Orvo-Tavrin");
  // On Linux the running process does not have to exit after an install.
  EXPECT_FALSE(r.value().must_exit);
  EXPECT_EQ(current(), "versions/0.2.0");
  EXPECT_EQ(testing::read_file(root() / "current/Orvo-Tavrin"), testing::program_script("0.2.0"));
  EXPECT_EQ(testing::read_file(root() / "current/resources/client.txt"), "client 0.2.0");
  // The running version's files stay untouched, because only the `current` link moves.
  EXPECT_EQ(testing::read_file(program_), testing::program_script("0.1.5")) << "the running version stays";
  EXPECT_FALSE(fs::exists(root() / "versions/.staging-0.1.9-abc"));
  EXPECT_FALSE(fs::exists(root() / ".current.new"));

  // The next update keeps the running (and previous) version, drops older ones.
  auto again = install(version_payload("0.3.0"), "0.3.0");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(current(), "versions/0.3.0");
  EXPECT_TRUE(fs::exists(root() / "versions/0.2.0")) << "previous current";
  EXPECT_TRUE(fs::exists(root() / "versions/0.1.5")) << "running";

  // The same version again never overwrites the folder in use.
  auto same = install(version_payload("0.3.0"), "0.3.0");
  ASSERT_TRUE(same.ok()) << same.error();
  // Installing a version that is already present goes into a new folder with the suffix _2, and
  // the existing folder keeps its program.
  EXPECT_EQ(current(), "versions/0.3.0_2");
  EXPECT_TRUE(fs::exists(root() / "versions/0.3.0/Orvo-Tavrin"));
}

TEST_F(InstallTree, AFailedInstallLeavesTheTreeAsItWas) {
  const auto before = snapshot(root());
  Bytes cut = version_payload("0.2.0");
  // Cutting the last 40 bytes breaks the gzip data.
  cut.resize(cut.size() - 40);
  struct Case {
    const char* label;
    Bytes payload;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"archive cut off", cut, "Update-Paket"},
      {"no program in it", testing::gzip(make_tar({{"README", "x"}})), "kein ausführbares Orvo-Tavrin"},
      {"program not executable", make_tar({{"Orvo-Tavrin", "x", '0', 0644}}), "kein ausführbares Orvo-Tavrin"},
      {"escaping entry after good ones", make_tar({{"Orvo-Tavrin", "x", '0', 0755}, {"../../evil", "x"}}),
       "unzulässiger Pfad"},
      {"not an archive", testing::bytes_of(std::string(2000, 'M')), "Update-Paket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = install(c.payload);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    auto after = snapshot(root());
    // The lock file may remain after a failed install; everything else must match the snapshot.
    after.erase(".update.lock");
    EXPECT_EQ(after, before);
  }
}

TEST_F(InstallTree, RefusesOutsideAnUpdateTree) {
  TempDir loose;
  fs::path program = loose.path() / "Orvo-Tavrin";
  std::ofstream(program) << "x";
  // A program outside an update tree has no root, so install_payload refuses it; the fixture's
  // program resolves to the tree root.
  EXPECT_EQ(update_root_of(program), fs::path());
  auto r = install_payload({program, "0.2.0", version_payload("0.2.0")});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nicht aus einem Update-Verzeichnis"), std::string::npos) << r.error();
  EXPECT_EQ(update_root_of(program_), root());
}

}  // namespace
}  // namespace tavrin::updater
