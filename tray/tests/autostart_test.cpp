/*
 * Tests the autostart commands against an in-memory fake store, and the Linux desktop-entry store
 * against real files in a temporary folder per test. The fake can hold a command, fail enable and
 * disable with a given text, or throw from read, which covers every branch of autostart_get and
 * autostart_set. The log file written under the temporary folder shows which changes were logged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/logging.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "tray/autostart.hpp"
#include "tray/platform/linux/linux_autostart.hpp"

namespace tavrin::tray {
namespace {

namespace fs = std::filesystem;

// A fixed program path with no spaces, so the expected command lines can be spelled out.
const ProgramPath kProgram = []() -> Result<std::string> { return std::string("/opt/orvo/Orvo-Tavrin"); };

class TempDir {
 public:
  TempDir() {
    // The process id and the test name keep runs and tests apart; remove_all first clears anything
    // a crashed run left behind.
    path_ = fs::temp_directory_path() / ("tavrin-autostart-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> log_messages(const fs::path& dir) {
  // Logging is shut down first so that every message is on disk and the file is closed before it
  // is read.
  shutdown_logging();
  std::ifstream in(dir / "tavrin.log");
  std::vector<std::string> out;
  // Each line keeps only the text after the "][app_lib] " marker, whose 11 characters are skipped.
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("][app_lib] ") + 11));
  return out;
}

class FakeStore final : public AutostartStore {
 public:
  std::optional<std::string> read() override {
    if (throws) throw std::runtime_error("kaputt");
    return command;
  }
  Result<void> enable(const ProgramPath& program, bool minimized) override {
    if (!failure.empty()) return fail(failure);
    // The command mimics the Windows form: the quoted path, then the switch after a space.
    command = "\"" + program().value() + "\"" + (minimized ? " --minimized" : "");
    return {};
  }
  Result<void> disable() override {
    if (!failure.empty()) return fail(failure);
    command.reset();
    return {};
  }
  std::optional<std::string> command;
  std::string failure;
  bool throws = false;
};

TEST(Autostart, GetReadsTheEntryAndNeverFails) {
  struct Case {
    std::optional<std::string> command;
    bool throws;
    Json expected;
  };
  // An empty command still counts as an entry, so it reads as enabled. The switch counts only when
  // written exactly in lower case with two dashes. A throwing read gives all false.
  const std::vector<Case> cases = {
      {std::nullopt, false, {{"enabled", false}, {"minimized", false}}},
      {"\"C:\\Programme\\Orvo\\Orvo-Tavrin.exe\"", false, {{"enabled", true}, {"minimized", false}}},
      {"\"C:\\Programme\\Orvo\\Orvo-Tavrin.exe\" --minimized", false, {{"enabled", true}, {"minimized", true}}},
      {"\"D:\\anderswo\\tavrin.exe\" --minimized", false, {{"enabled", true}, {"minimized", true}}},
      {"\"C:\\x.exe\" --MINIMIZED", false, {{"enabled", true}, {"minimized", false}}},
      {"\"C:\\x.exe\" -minimized", false, {{"enabled", true}, {"minimized", false}}},
      {"", false, {{"enabled", true}, {"minimized", false}}},
      {"\"C:\\x.exe\" --minimized", true, {{"enabled", false}, {"minimized", false}}},
  };
  for (const auto& c : cases) {
    FakeStore store;
    store.command = c.command;
    store.throws = c.throws;
    EXPECT_EQ(autostart_get(store), c.expected) << c.command.value_or("<none>");
  }
}

TEST(Autostart, SetStoresLogsAndRepliesNull) {
  TempDir dir;
  // Messages go to tavrin.log in the temporary folder, which log_messages reads back at the end.
  ASSERT_TRUE(setup_logging({dir.path(), false}).ok());
  FakeStore store;

  auto on = autostart_set(store, kProgram, true, false);
  ASSERT_TRUE(on.ok());
  EXPECT_EQ(on.value(), nullptr);
  EXPECT_EQ(store.command, "\"/opt/orvo/Orvo-Tavrin\"");
  // Enabling again with minimized replaces the command instead of failing on an existing entry.
  ASSERT_TRUE(autostart_set(store, kProgram, true, true).ok());
  EXPECT_EQ(autostart_get(store), (Json{{"enabled", true}, {"minimized", true}}));
  ASSERT_TRUE(autostart_set(store, kProgram, false, true).ok());
  // Disabling an entry that is already absent still succeeds and is logged like any other change.
  ASSERT_TRUE(autostart_set(store, kProgram, false, false).ok()) << "a second disable";
  EXPECT_EQ(store.command, std::nullopt);

  // From here on, both enable and disable fail with this text.
  store.failure = "Zugriff verweigert";
  auto refused = autostart_set(store, kProgram, true, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Zugriff verweigert");

  // Only the four successful calls appear, in call order.
  EXPECT_EQ(log_messages(dir.path()), (std::vector<std::string>{
                                          "[autostart] enabled=true minimized=false",
                                          "[autostart] enabled=true minimized=true",
                                          "[autostart] enabled=false minimized=true",
                                          "[autostart] enabled=false minimized=false",
                                      }))
      << "a refused change logs nothing";
}

TEST(LinuxAutostart, RoundTripThroughTheDesktopEntry) {
  TempDir dir;
  // The autostart folder does not exist yet, so enable must create it.
  LinuxAutostartStore store(dir.path() / "autostart" / "de.orv.tavrin.desktop");

  ASSERT_TRUE(store.enable(kProgram, true).ok()) << "the autostart folder is created when missing";
  std::ifstream in(store.file());
  std::ostringstream text;
  text << in.rdbuf();
  // The Exec value is the plain path followed by the switch.
  EXPECT_EQ(xdg::desktop_entry_value(text.str(), "Exec"), "/opt/orvo/Orvo-Tavrin --minimized");
  EXPECT_EQ(xdg::desktop_entry_value(text.str(), "Type"), "Application");
  EXPECT_EQ(autostart_get(store), (Json{{"enabled", true}, {"minimized", true}}));

  // Enabling over an existing entry rewrites it without the switch.
  ASSERT_TRUE(store.enable(kProgram, false).ok());
  EXPECT_EQ(autostart_get(store), (Json{{"enabled", true}, {"minimized", false}}));

  ASSERT_TRUE(store.disable().ok());
  EXPECT_FALSE(fs::exists(store.file()));
  EXPECT_EQ(autostart_get(store), (Json{{"enabled", false}, {"minimized", false}}));
  EXPECT_TRUE(store.disable().ok()) << "nothing to remove is no failure";
}

TEST(LinuxAutostart, HandWrittenEntries) {
  struct Case {
    const char* label;
    const char* text;  // nullptr: a folder stands where the file should be
    Json expected;
  };
  // Only the Exec value sets minimized. Hidden=true, a missing Exec and an Exec outside the
  // [Desktop Entry] group read as off, and a quoted path with a space still counts.
  const std::vector<Case> cases = {
      {"another program path",
       "[Desktop Entry]\nType=Application\nExec=/usr/local/bin/tavrin\n",
       {{"enabled", true}, {"minimized", false}}},
      {"switch in capitals",
       "[Desktop Entry]\nExec=/opt/orvo/Orvo-Tavrin --MINIMIZED\n",
       {{"enabled", true}, {"minimized", false}}},
      {"quoted path with switch",
       "[Desktop Entry]\nExec=\"/home/a b/Orvo-Tavrin\" --minimized\n",
       {{"enabled", true}, {"minimized", true}}},
      {"switch outside the Exec line",
       "[Desktop Entry]\nExec=/opt/x\nComment=--minimized\n",
       {{"enabled", true}, {"minimized", false}}},
      {"hidden: removed for the session",
       "[Desktop Entry]\nExec=/opt/x --minimized\nHidden=true\n",
       {{"enabled", false}, {"minimized", false}}},
      {"no Exec line", "[Desktop Entry]\nType=Application\n", {{"enabled", false}, {"minimized", false}}},
      {"Exec in another group", "[Other]\nExec=/opt/x\n", {{"enabled", false}, {"minimized", false}}},
      {"unreadable", nullptr, {{"enabled", false}, {"minimized", false}}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder; the previous one is removed at the end of its iteration,
    // before the same name is reused.
    TempDir dir;
    const fs::path file = dir.path() / "de.orv.tavrin.desktop";
    if (c.text != nullptr) {
      std::ofstream(file) << c.text;
    } else {
      // A directory at the file's path makes reading fail, which must read as off.
      fs::create_directories(file);
    }
    LinuxAutostartStore store(file);
    EXPECT_EQ(autostart_get(store), c.expected) << c.label;
  }
}

TEST(LinuxAutostart, EnableFailsWithTheSystemsTextWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A regular file where the config folder should be makes creating the autostart folder fail.
  std::ofstream(dir.path() / "config") << "a file, not a folder";
  LinuxAutostartStore store(dir.path() / "config" / "autostart" / "de.orv.tavrin.desktop");
  auto r = autostart_set(store, kProgram, true, false);
  ASSERT_FALSE(r.ok());
  // The system's message for this case contains "Not a directory".
  EXPECT_NE(r.error().find("Not a directory"), std::string::npos) << r.error();
  // Disable still succeeds because there is no file to remove.
  EXPECT_TRUE(autostart_set(store, kProgram, false, false).ok()) << "disabling has nothing to remove";
}

}  // namespace
}  // namespace tavrin::tray
