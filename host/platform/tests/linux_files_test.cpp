// The Linux helpers under the registration and autostart: Exec quoting,
// desktop-entry reading, atomic writes and child processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/spawn.hpp"

namespace tavrin::xdg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Quotes appear only for reserved characters, a backslash inside quotes grows to four characters,
// and "%" is doubled without quotes.
TEST(ExecArgument, QuotesOnlyWhereNeededAndEscapesForTheFile) {
  struct Case {
    const char* path;
    const char* in_file;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/Orvo-Tavrin", "/usr/bin/Orvo-Tavrin"},
      {"/opt/Orvo Tavrin/Orvo-Tavrin", "\"/opt/Orvo Tavrin/Orvo-Tavrin\""},
      {"/opt/100%/x", "/opt/100%%/x"},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/$HOME/`id`", "\"/opt/\\\\$HOME/\\\\`id\\\\`\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
      {"/opt/a;rm -rf ~", "\"/opt/a;rm -rf ~\""},
      {"/opt/it's", "\"/opt/it's\""},
  };
  for (const auto& c : cases) {
    auto r = exec_argument(c.path);
    ASSERT_TRUE(r.ok()) << c.path;
    EXPECT_EQ(r.value(), c.in_file) << c.path;
  }
  // A newline would let a path add a line such as a second Exec key, so newline, tab and escape
  // characters must fail instead of being escaped.
  for (const char* bad : {"/opt/a\nExec=/bin/evil", "/opt/a\tb", "/opt/\x1b"}) {
    EXPECT_FALSE(exec_argument(bad).ok()) << bad;
  }
}

TEST(DesktopEntryValue, ReadsTheEntryGroupAndUndoesStringEscapes) {
  const std::string text =
      "# comment\n"
      "[Other Group]\nExec=/wrong\n"
      "[Desktop Entry]\n"
      "Name = Orvo Tavrin \n"
      "Exec=\"/opt/a\\\\\\\\b\" %u\n"
      "Comment=a\\sb\\nc\n"
      "Empty=\n"
      "[Desktop Action x]\nIcon=/wrong\n";
  EXPECT_EQ(desktop_entry_value(text, "Name"), "Orvo Tavrin");
  // The string escape is undone but the Exec quoting is not: four backslashes in the file come
  // back as two, and the quotes and %u stay.
  EXPECT_EQ(desktop_entry_value(text, "Exec"), "\"/opt/a\\\\b\" %u");
  EXPECT_EQ(desktop_entry_value(text, "Comment"), "a b\nc");
  EXPECT_EQ(desktop_entry_value(text, "Empty"), "");
  EXPECT_EQ(desktop_entry_value(text, "Icon"), std::nullopt);
  EXPECT_EQ(desktop_entry_value("Exec=/x\n", "Exec"), std::nullopt) << "outside any group";
}

TEST(WriteFileAtomically, CreatesTheFolderAndReportsFailures) {
  // The process id keeps parallel runs apart, and leftovers of an earlier run are removed first.
  const fs::path root = fs::temp_directory_path() / ("tavrin-atomic-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path file = root / "a" / "b" / "x.desktop";
  ASSERT_TRUE(write_file_atomically(file, "eins").ok());
  // The second write goes over an existing file, so renaming onto a present target is covered.
  ASSERT_TRUE(write_file_atomically(file, "zwei").ok());
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "zwei");

  // A folder in the file's place cannot be renamed over.
  fs::create_directories(root / "dir.desktop" / "inside");
  // The failure comes only at the rename, after the temporary file was written, so its removal is
  // tested too. The message must name the target.
  auto r = write_file_atomically(root / "dir.desktop", "drei");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find((root / "dir.desktop").string()), std::string::npos) << r.error();
  std::size_t files = 0;
  // Only regular files directly in root are counted, and the temporary file would be the only one
  // there.
  for (const auto& f : fs::directory_iterator(root)) files += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u) << "the temporary file was left behind";
  fs::remove_all(root);
}

TEST(RunProcess, PassesArgumentsUntouchedAndCollectsOutput) {
  // The arguments reach the program as they are: no shell sees them.
  auto r = run_process({"printf", "%s|%s", "a b; echo injected", "$HOME"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().exit_code, 0);
  EXPECT_EQ(r.value().out, "a b; echo injected|$HOME");

  // The shell here only serves to read the override and write to both streams. Stderr stays apart
  // from stdout, and exit code 3 comes back as a value, not as a failure.
  auto env = run_process({"sh", "-c", "printf %s \"$TAVRIN_X\"; echo fehler >&2; exit 3"}, {{"TAVRIN_X", "wert"}});
  ASSERT_TRUE(env.ok()) << env.error();
  EXPECT_EQ(env.value().exit_code, 3);
  EXPECT_EQ(env.value().out, "wert");
  EXPECT_EQ(env.value().err, "fehler\n");
}

TEST(RunProcess, FailsForAMissingProgramAndKillsOneThatHangs) {
  auto missing = run_process({"/nonexistent/program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("kann nicht gestartet werden"), std::string::npos) << missing.error();

  auto started = std::chrono::steady_clock::now();
  // The 300 ms deadline must end the call long before sleep would finish, and the 5 s bound leaves
  // room for a slow machine.
  auto hang = run_process({"sleep", "30"}, {}, 300ms);
  EXPECT_FALSE(hang.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  // start_process reports only whether the program started, so "true" succeeds and a missing path
  // fails at once.
  EXPECT_TRUE(start_process({"true"}).ok());
  EXPECT_FALSE(start_process({"/nonexistent/program"}).ok());
}

}  // namespace
}  // namespace tavrin::xdg
